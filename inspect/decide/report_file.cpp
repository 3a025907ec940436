#include "inspect/decide/report_file.h"

#include <optional>
#include <variant>
#include <vector>

#include "inspect/read/file_texts.h"
#include "inspect/read/report_parser.h"

namespace {

constexpr std::string_view kStandardInput = "standard input";

// What the texts of one operand hold.
class OperandSink : public TextSink {
 public:
  explicit OperandSink(std::string_view key) : key_(key) {}

  void Text(const TextPart& part) override {
    if (part.mail == nullptr) {
      plain_ = std::string(part.text);
      return;
    }
    for (const ReportOutcome& outcome : FindReports(part.text)) {
      if (const auto* found = std::get_if<ParsedReport>(&outcome)) {
        AddReport(part, *found);
      } else {
        AddProblem(part, std::get<InputProblem>(outcome));
      }
    }
  }

  void Unread(UnreadReason why, const MailOrigin* mail, std::string_view, std::size_t) override {
    if (mail == nullptr && why == UnreadReason::kPartTooLarge) {
      too_large_ = true;
    } else {
      ++unread_;
    }
  }

  // The one report, or the reason there is none.
  Inspection Result(const std::string& source, std::optional<MailOrigin>& mail) {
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
    if (reports_.size() > 1) {
      std::string lines;
      for (const Candidate& each : reports_) {
        lines += (lines.empty() ? "" : ", ") + std::to_string(each.inspection.report.first_line);
      }
      throw InspectError(Problem::kSeveralReports, reports_[1].inspection.report.first_line,
                         "the mail holds " + std::to_string(reports_.size()) +
                             " different reports, on lines " + lines +
                             "; give one report per file, or search the mail with match or group");
    }
    if (reports_.size() == 1) {
      mail = std::move(reports_[0].mail);
      return std::move(reports_[0].inspection);
    }
    if (problem_) {
      throw InspectError(*problem_);
    }
    throw InspectError(Problem::kNoFingerprint, 0,
                       "no report found in the mail" +
                           (unread_ == 0 ? std::string()
                                         : "; " + std::to_string(unread_) +
                                               " of its parts could not be read (too large, "
                                               "bad base64, an unknown charset or nested too "
                                               "deep)"));
  }

 private:
  struct Candidate {
    Inspection inspection;
    MailOrigin mail;
  };

  static std::size_t FileLine(const TextPart& part, std::size_t line) {
    return line == 0 ? 0 : FileLineOf(part, line);
  }

  void AddReport(const TextPart& part, ParsedReport report) {
    for (const auto& each : reports_) {
      if (each.inspection.report.fingerprint == report.fingerprint) {
        return;  // the same report again: the HTML alternative, a quote
      }
    }
    DecodeOutcome decoded = DecodeReport(report, key_);
    if (const auto* problem = std::get_if<InputProblem>(&decoded)) {
      if (!report.bare) {
        AddProblem(part, *problem);
      }
      return;  // a bare block of letters that does not decode is words
    }
    report.first_line = FileLine(part, report.first_line);
    report.last_line = FileLine(part, report.last_line);
    if (report.digest) {
      report.digest->line = FileLine(part, report.digest->line);
    }
    reports_.push_back(
        {Inspection{std::move(report), std::get<DecodedFingerprint>(decoded)}, *part.mail});
  }

  void AddProblem(const TextPart& part, InputProblem problem) {
    if (!problem_) {
      problem.line = FileLine(part, problem.line);
      problem_ = std::move(problem);
    }
  }

  std::string_view key_;
  std::optional<std::string> plain_;
  bool too_large_ = false;
  std::size_t unread_ = 0;
  std::vector<Candidate> reports_;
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

NamedInspection InspectFile(const std::string& path, std::string_view key) {
  OperandSink sink(key);
  try {
    InputFile file(path, FollowLinks::kYes);
    ReadTexts(file, sink);
  } catch (const ReadError& error) {
    InspectError failure(Problem::kUnreadable, 0, error.Describe("file", path));
    failure.set_source(path);
    throw failure;
  }
  return Named(path, sink);
}

NamedInspection InspectStandardInput(std::istream& in, std::string_view key) {
  OperandSink sink(key);
  if (!ReadTexts(in, sink)) {
    InspectError failure(Problem::kUnreadable, 0, "cannot read standard input");
    failure.set_source(std::string(kStandardInput));
    throw failure;
  }
  return Named(std::string(kStandardInput), sink);
}
