// Feeds arbitrary bytes, as a file of the archive, through the whole read:
// the mail reader (plain text, mail or mbox), the search for reports in each
// text and their decoding. Besides crashes and sanitizer findings, it traps
// when what is counted and passed on breaks what the archive commands
// promise.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fingerprint/fingerprint.h"
#include "inspect/decide/archive_reports.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

std::size_t CountLines(std::string_view text) {
  std::size_t lines = 1;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = CountLines(input);
  std::size_t visited = 0;
  ArchivedFileReader reader(
      FingerprintKey,
      [&](ArchivedReport&& report) {
        ++visited;
        Require(report.line >= 1 && report.line <= lines);
        Require(report.decoded.uuid.size() == 32 && report.decoded.cpu_signature.size() == 16);
      },
      [&](const UnreadPart& part) { Require(part.line >= 1 && part.line <= lines); });
  reader.Read("fuzz", input);
  const ReportCounts& counts = reader.counts();
  Require(visited == counts.reports_decoded);
  Require(counts.unverified <= counts.reports_decoded);
  Require(counts.no_report <= 1);
  return 0;
}
