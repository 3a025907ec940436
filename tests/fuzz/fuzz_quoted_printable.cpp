// Feeds arbitrary bytes to the reader of mails saved as .eml, and on through
// the search for reports that the archive walk makes in every file. Besides
// crashes and sanitizer findings, it traps when the decoded text and its map
// of lines break what the reader promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fingerprint/fingerprint.h"
#include "inspect/decide/archive_reports.h"
#include "inspect/read/quoted_printable.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

// The lines of `text` as the reader counts them: ended by CR, LF or CR LF.
std::size_t CountLines(std::string_view text) {
  std::size_t lines = 1;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

std::string WithLfLineEnds(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r') {
      out.push_back('\n');
      if (at + 1 < text.size() && text[at + 1] == '\n') {
        ++at;
      }
    } else {
      out.push_back(text[at]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const MailText mail = DecodeMailText(input);
  Require(mail.text.size() <= input.size());
  Require(mail.file_lines.size() ==
          static_cast<std::size_t>(std::count(mail.text.begin(), mail.text.end(), '\n')) + 1);
  Require(mail.file_lines.front() == 1);
  Require(std::is_sorted(mail.file_lines.begin(), mail.file_lines.end()));
  const std::size_t lines = CountLines(input);
  Require(mail.file_lines.back() <= lines);
  if (!mail.decoded) {
    Require(mail.text == WithLfLineEnds(input));
  }

  ReportCounts counts;
  std::size_t visited = 0;
  ReadArchivedFile("fuzz.eml", input, FingerprintKey, counts, [&](ArchivedReport&& report) {
    ++visited;
    Require(report.line >= 1 && report.line <= lines);
    Require(report.decoded.uuid.size() == 32 && report.decoded.cpu_signature.size() == 16);
  });
  Require(visited == counts.reports_decoded);
  const std::size_t skipped = counts.digest_mismatch + counts.undecodable + counts.malformed;
  Require(counts.no_report == (visited + skipped == 0 ? 1 : 0));
  return 0;
}
