// Feeds arbitrary bytes, as a file of the archive, through the whole read:
// the mail reader (plain text, mail or mbox), the search for reports in each
// text and their decoding. Besides crashes and sanitizer findings, it traps
// when what is counted and passed on breaks what the archive commands
// promise.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "fingerprint/fingerprint.h"
#include "inspect/decide/archive_reports.h"
#include "inspect/mail/compressed_file.h"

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
  // Every report and part passed on must name a line of the input; of a
  // compressed input, a line of what it undoes into, which is not known
  // here (its work budget bounds it).
  const std::size_t lines = CompressionOf(input) == Compression::kNone
                                ? CountLines(input)
                                : std::numeric_limits<std::size_t>::max();
  class Checks final : public ArchiveSink {
   public:
    explicit Checks(std::size_t lines) : lines_(lines) {}
    bool WantsUnreadParts() const override { return true; }
    void ReportInOrder(ArchivedReport&& report) override {
      ++visited;
      Require(report.line >= 1 && report.line <= lines_);
      Require(report.decoded.uuid.size() == 32 && report.decoded.cpu_signature.size() == 16);
    }
    void UnreadPartInOrder(const UnreadPart& part) override {
      Require(part.line >= 1 && part.line <= lines_);
    }
    void UnreadableInOrder(const std::string&, const std::string&) override { Require(false); }
    std::size_t visited = 0;

   private:
    std::size_t lines_;
  };
  Checks checks(lines);
  ArchivedFileReader reader(FingerprintKey, checks);
  reader.Text("fuzz", input);
  const ReportCounts counts = reader.Finish().reports;
  Require(checks.visited == counts.reports_decoded);
  Require(counts.unverified <= counts.reports_decoded);
  Require(counts.files_skipped[FileSkip::kNoReport] <= 1);
  return 0;
}
