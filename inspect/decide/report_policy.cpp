#include "inspect/decide/report_policy.h"

#include <utility>
#include <variant>
#include <vector>

#include "inspect/decide/inspection.h"

namespace {

std::size_t FileLine(const TextPart& part, std::size_t line) {
  return line == 0 ? 0 : FileLineOf(part, line);
}

}  // namespace

void ReportPolicy::MailStart() {
  fingerprints_.clear();
  plain_text_read_ = false;
}

void ReportPolicy::Text(const TextPart& part) {
  const bool alternative = part.media_type == "text/html" && plain_text_read_;
  plain_text_read_ = plain_text_read_ || part.media_type == "text/plain";
  for (ReportOutcome& outcome : FindReports(part.text)) {
    if (auto* report = std::get_if<ParsedReport>(&outcome)) {
      if (!fingerprints_.insert(report->fingerprint).second) {
        continue;
      }
      DecodeOutcome decoded = DecodeReport(*report, key_);
      if (auto* problem = std::get_if<InputProblem>(&decoded)) {
        if (!report->bare) {
          found_any_ = true;
          problem->line = FileLine(part, problem->line);
          found_->Faulty(part, ReportFault::kUndecodable, std::move(*problem));
        }
        continue;
      }
      found_any_ = true;
      report->first_line = FileLine(part, report->first_line);
      report->last_line = FileLine(part, report->last_line);
      if (report->digest) {
        report->digest->line = FileLine(part, report->digest->line);
      }
      found_->Decoded(part, std::move(*report), std::get<DecodedFingerprint>(std::move(decoded)));
      continue;
    }
    auto& problem = std::get<InputProblem>(outcome);
    if (problem.problem == Problem::kNoFingerprint || alternative) {
      continue;
    }
    found_any_ = true;
    problem.line = FileLine(part, problem.line);
    found_->Faulty(part,
                   problem.problem == Problem::kDigestMismatch ? ReportFault::kDigestMismatch
                                                               : ReportFault::kMalformed,
                   std::move(problem));
  }
}
