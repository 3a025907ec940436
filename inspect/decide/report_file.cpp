#include "inspect/decide/report_file.h"

#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

#include "inspect/decide/report_policy.h"
#include "inspect/read/report_parser.h"

namespace {

constexpr std::string_view kStandardInput = "standard input";

// What the texts of one operand hold. A plain text is read as a saved report
// is, strictly (ParseReport); in a mail, the reports are those the report
// policy passes on, and of the same report in several mails (an mbox) one is
// shown.
class OperandSink final : public TextSink, private FoundReports {
 public:
  explicit OperandSink(std::string_view key) : key_(key), policy_(key, *this) {}

  void Text(const TextPart& part) override {
    if (part.mail == nullptr) {
      plain_ = std::string(part.text);
      return;
    }
    policy_.Text(part);
  }

  void Unread(UnreadReason, const MailOrigin*, std::string_view, std::size_t) override {
    ++unread_;
  }

  void PlainTextTooLarge() override { too_large_ = true; }

  void MailStart(const MailOrigin&) override { policy_.MailStart(); }

  // The one report, or the reason there is none.
  Inspection Result(const std::string& source, std::optional<MailOrigin>& mail) {
    policy_.Finish();
    if (too_large_) {
      throw InspectError(
          Problem::kUnreadable, 0,
          (source == kStandardInput ? std::string(kStandardInput) : "file " + source) +
              " holds more than " + std::to_string(FileTextReader::kLargestPart) +
              " bytes of plain text, too much to be a report");
    }
    if (plain_) {
      return InspectReport(*plain_, key_);
    }
    if (distinct_ > 1) {
      std::string lines;
      for (const std::size_t line : first_lines_) {
        lines += (lines.empty() ? "" : ", ") + std::to_string(line);
      }
      const std::size_t more = distinct_ - first_lines_.size();
      if (more > 0) {
        lines += " and " + std::to_string(more) + " more";
      }
      throw InspectError(Problem::kSeveralReports, first_lines_[1],
                         "the mail holds " + std::to_string(distinct_) +
                             " different reports, on lines " + lines +
                             "; give one report per file, or search the mail with match or group");
    }
    if (first_) {
      mail = std::move(first_->mail);
      return std::move(first_->inspection);
    }
    if (problem_) {
      throw InspectError(*problem_);
    }
    throw InspectError(Problem::kNoFingerprint, 0,
                       "no report found in the mail" +
                           (unread_ == 0 ? std::string()
                                         : "; " + std::to_string(unread_) +
                                               " of its parts could not be read (run match "
                                               "or group with --verbose to see which and "
                                               "why)"));
  }

 private:
  struct Candidate {
    Inspection inspection;
    MailOrigin mail;
  };

  void Decoded(const TextPart& part, ParsedReport&& report, DecodedFingerprint&& decoded) override {
    // The same report in another mail of the file is the one already seen.
    if (!fingerprints_.insert(report.fingerprint).second) {
      return;
    }
    ++distinct_;
    if (first_lines_.size() < kLinesNamed) {
      first_lines_.push_back(report.first_line);
    }
    if (!first_) {
      first_ = Candidate{Inspection{std::move(report), std::move(decoded)}, *part.mail};
    }
  }

  void Faulty(ReportFault, InputProblem&& problem) override {
    if (!problem_) {
      problem_ = std::move(problem);
    }
  }

  std::string_view key_;
  ReportPolicy policy_;
  std::optional<std::string> plain_;
  bool too_large_ = false;
  std::size_t unread_ = 0;
  // An mbox may hold thousands of reports: each is looked up once, and the
  // error names how many there are and where the first few stand.
  static constexpr std::size_t kLinesNamed = 5;
  std::unordered_set<std::string> fingerprints_;
  std::size_t distinct_ = 0;
  std::vector<std::size_t> first_lines_;
  std::optional<Candidate> first_;
  std::optional<InputProblem> problem_;
};

NamedInspection Named(std::string source, OperandSink& sink) {
  NamedInspection named{source, {}, std::nullopt};
  try {
    named.inspection = sink.Result(source, named.mail);
  } catch (InspectError& error) {
    error.set_source(std::move(source));
    throw;
  }
  return named;
}

}  // namespace

NamedInspection InspectFile(const std::string& path, std::string_view key,
                            const BytesReadSoFar& progress) {
  OperandSink sink(key);
  try {
    InputFile file(path, FollowLinks::kYes);
    FileTextReader reader(sink);
    FeedFile(file, reader, progress);
  } catch (const ReadError& error) {
    InspectError failure(Problem::kUnreadable, 0, error.Describe("file", path));
    failure.set_source(path);
    throw failure;
  }
  return Named(path, sink);
}

NamedInspection InspectStandardInput(std::istream& in, std::string_view key) {
  OperandSink sink(key);
  try {
    FileTextReader reader(sink);
    FeedStream(in, reader);
  } catch (const ReadError&) {
    InspectError failure(Problem::kUnreadable, 0, "cannot read standard input");
    failure.set_source(std::string(kStandardInput));
    throw failure;
  }
  return Named(std::string(kStandardInput), sink);
}
