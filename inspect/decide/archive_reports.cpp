#include "inspect/decide/archive_reports.h"

#include <unordered_set>
#include <variant>
#include <vector>

#include "inspect/decide/inspection.h"
#include "inspect/read/file_texts.h"
#include "inspect/read/report_parser.h"

// The reader's texts, searched for reports as they come.
class ArchivedFileReader::Sink : public TextSink {
 public:
  Sink(ArchivedFileReader& reader, const std::string& source) : reader_(reader), source_(source) {}

  void Text(const TextPart& part) override {
    ReportCounts& counts = reader_.counts_;
    // A mail's HTML part is most often the alternative of its plain text: a
    // report in it is the same report, found again (and then dropped
    // below), and a fault in it the same fault.
    const bool alternative = part.media_type == "text/html" && plain_text_read_;
    plain_text_read_ = plain_text_read_ || part.media_type == "text/plain";
    const std::vector<ReportOutcome> found = FindReports(part.text);
    for (const ReportOutcome& outcome : found) {
      if (const auto* report = std::get_if<ParsedReport>(&outcome)) {
        // A thread quotes the same report in every reply, and a mail holds
        // it in its text and its HTML alternative: it is one report.
        if (!fingerprints_.insert(report->fingerprint).second) {
          continue;
        }
        DecodeOutcome decoded = DecodeReport(*report, reader_.key_);
        if (auto* identity = std::get_if<DecodedFingerprint>(&decoded)) {
          ++reports_;
          ++counts.reports_decoded;
          const bool verified = report->digest.has_value();
          counts.unverified += verified ? 0 : 1;
          reader_.visit_({source_, FileLineOf(part, report->first_line), std::move(*identity),
                          verified, Origin(part)});
        } else if (!report->bare) {
          // A bare block of letters that does not decode was words, not a
          // report; one found by its markers was made with another key.
          ++reports_;
          ++counts.undecodable;
        }
        continue;
      }
      if (alternative) {
        continue;
      }
      switch (std::get<InputProblem>(outcome).problem) {
        case Problem::kNoFingerprint:
          break;  // "MD5Check:" in a line of prose, say
        case Problem::kDigestMismatch:
          ++reports_;
          ++counts.digest_mismatch;
          break;
        default:
          ++reports_;
          ++counts.malformed;
      }
    }
  }

  void Unread(UnreadReason why, const MailOrigin* mail, std::string_view detail,
              std::size_t line) override {
    ReportCounts& counts = reader_.counts_;
    if (mail == nullptr) {
      ++counts.too_large;  // a plain text file: only its size keeps it from being read
      ++reports_;          // counted as too large, not as a file without a report
      return;
    }
    switch (why) {
      case UnreadReason::kPartTooLarge:
        ++counts.part_too_large;
        break;
      case UnreadReason::kBadBase64:
        ++counts.bad_base64;
        break;
      case UnreadReason::kUnsupportedCharset:
        ++counts.unsupported_charset;
        break;
      case UnreadReason::kTooDeep:
        ++counts.too_deep;
        break;
    }
    if (reader_.unread_) {
      reader_.unread_(UnreadPart{source_, line, why, std::string(detail), *mail});
    }
  }

  void MailStart(const MailOrigin&) override {
    ++reader_.counts_.mails_read;
    origin_.reset();
    fingerprints_.clear();
    plain_text_read_ = false;
  }

  // The mail a part is in, copied once for all the reports found in it.
  std::shared_ptr<const MailOrigin> Origin(const TextPart& part) {
    if (part.mail != nullptr && !origin_) {
      origin_ = std::make_shared<const MailOrigin>(*part.mail);
    }
    return origin_;
  }

  // Whether the file held anything that reads as a report.
  bool found_any() const { return reports_ > 0; }

 private:
  ArchivedFileReader& reader_;
  const std::string& source_;
  std::size_t reports_ = 0;  // decoded or skipped, in the whole file
  // Of one mail, or of the whole of a plain text file.
  std::unordered_set<std::string> fingerprints_;
  bool plain_text_read_ = false;
  std::shared_ptr<const MailOrigin> origin_;  // of the mail being read
};

ArchivedFileReader::ArchivedFileReader(std::string_view key, ReportVisitor visit,
                                       UnreadVisitor unread)
    : key_(key), visit_(std::move(visit)), unread_(std::move(unread)) {}

void ArchivedFileReader::Read(const std::string& source, InputFile& file) {
  ReadWith(source, [&](TextSink& sink) { ReadTexts(file, sink); });
}

void ArchivedFileReader::Read(const std::string& source, std::string_view contents) {
  ReadWith(source, [&](TextSink& sink) {
    FileTextReader reader(sink);
    reader.Feed(contents);
    reader.End();
  });
}

void ArchivedFileReader::ReadWith(const std::string& source,
                                  const std::function<void(TextSink&)>& read) {
  Sink sink(*this, source);
  read(sink);
  if (!sink.found_any()) {
    ++counts_.no_report;
  }
}
