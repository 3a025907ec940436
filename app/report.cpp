#include "app/report.h"

#include <exception>

#include "fingerprint/fingerprint.h"
#include "fingerprint/report_text.h"

#ifndef HF_LICENSE_SITE
#error "HF_LICENSE_SITE must be defined by the build (the LICENSE_SITE setting)"
#endif

namespace {

int ReportError(const StreamWriter& err, std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  err(line);
  return 1;
}

}  // namespace

std::string FormatReport(std::string_view fingerprint) {
  using namespace report_text;
  std::string report;
  report.append(kHeading).append("\n\n");
  for (std::size_t offset = 0; offset < fingerprint.size(); offset += kCharactersPerLine) {
    report.append(kIndent).append(fingerprint.substr(offset, kCharactersPerLine)).append("\n");
  }
  report.append("\n").append(kIndent).append(kDigestLabel).append(" ");
  report.append(ComputeMd5Check(fingerprint)).append("\n\n");
  // The closing text ends with its own newline, so the line end after it
  // leaves an empty last line.
  report.append(kClosingLead)
      .append(HF_LICENSE_SITE)
      .append(kLicensePagePath)
      .append(kClosingTail)
      .append("\n");
  return report;
}

int RunReport(const std::function<std::string()>& compute_fingerprint, const StreamWriter& out,
              const StreamWriter& err) {
  // The whole report is composed before the first byte is written, so a
  // failure leaves standard output empty rather than half-written.
  std::string report;
  try {
    report = FormatReport(compute_fingerprint());
  } catch (const std::exception& error) {
    return ReportError(err, error.what());
  } catch (...) {
    return ReportError(err, "Unexpected error while computing the host fingerprint.");
  }
  if (!out(report)) {
    return ReportError(err, "Cannot write the report to standard output.");
  }
  return 0;
}
