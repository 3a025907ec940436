#include "inspect/decide/archive_reports.h"

#include <unordered_set>
#include <variant>
#include <vector>

#include "inspect/decide/inspection.h"
#include "inspect/read/quoted_printable.h"
#include "inspect/read/report_parser.h"
#include "inspect/text/ascii_text.h"

void ReadArchivedFile(const std::string& source, std::string_view contents, std::string_view key,
                      ReportCounts& counts, const ReportVisitor& visit) {
  MailText mail;
  if (ascii::EndsWithIgnoringCase(source, ".eml")) {
    mail = DecodeMailText(contents);
  }
  const std::string_view text = mail.decoded ? std::string_view(mail.text) : contents;
  std::size_t reports = 0;  // decoded or skipped
  // A thread quotes the same report in every reply: it is one report.
  std::unordered_set<std::string_view> fingerprints;
  const std::vector<ReportOutcome> found = FindReports(text);
  for (const ReportOutcome& outcome : found) {
    if (const auto* report = std::get_if<ParsedReport>(&outcome)) {
      if (!fingerprints.insert(report->fingerprint).second) {
        continue;
      }
      DecodeOutcome decoded = DecodeReport(*report, key);
      if (auto* identity = std::get_if<DecodedFingerprint>(&decoded)) {
        ++reports;
        ++counts.reports_decoded;
        const bool verified = report->digest.has_value();
        counts.unverified += verified ? 0 : 1;
        visit({source, mail.decoded ? FileLine(mail, report->first_line) : report->first_line,
               std::move(*identity), verified});
      } else if (!report->bare) {
        // A bare block of letters that does not decode was words, not a
        // report; one found by its markers was made with another key.
        ++reports;
        ++counts.undecodable;
      }
      continue;
    }
    switch (std::get<InputProblem>(outcome).problem) {
      case Problem::kNoFingerprint:
        break;  // "MD5Check:" in a line of prose, say
      case Problem::kDigestMismatch:
        ++reports;
        ++counts.digest_mismatch;
        break;
      default:
        ++reports;
        ++counts.malformed;
    }
  }
  if (reports == 0) {
    ++counts.no_report;
  }
}
