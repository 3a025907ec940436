#include "app/report.h"

#include <exception>

#include "fingerprint/fingerprint.h"

#ifndef HF_LICENSE_SITE
#error "HF_LICENSE_SITE must be defined by the build (the LICENSE_SITE setting)"
#endif

namespace {

constexpr std::size_t kCharactersPerLine = 16;
constexpr std::string_view kHeading = "The current host fingerprint is as follows:";
constexpr std::string_view kIndent = "    ";
constexpr std::string_view kDigestLabel = "    MD5Check: ";
constexpr std::string_view kLicensePage =
    HF_LICENSE_SITE "/doc/latest/en/html/installation/license.html";

int ReportError(std::ostream& err, const char* message) {
  err << message << '\n' << std::flush;
  return 1;
}

}  // namespace

std::string FormatReport(std::string_view fingerprint) {
  std::string report;
  report.append(kHeading).append("\n\n");
  for (std::size_t offset = 0; offset < fingerprint.size(); offset += kCharactersPerLine) {
    report.append(kIndent).append(fingerprint.substr(offset, kCharactersPerLine)).append("\n");
  }
  report.append("\n").append(kDigestLabel).append(ComputeMd5Check(fingerprint)).append("\n\n");
  // The closing text ends with its own newline, so the line end after it
  // leaves an empty last line.
  report.append("Please visit ")
      .append(kLicensePage)
      .append(" to apply for and set up your license.\n")
      .append("\n");
  return report;
}

int RunReport(const std::function<std::string()>& compute_fingerprint, std::ostream& out,
              std::ostream& err) {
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
  out << report << std::flush;
  if (!out) {
    return ReportError(err, "Cannot write the report to standard output.");
  }
  return 0;
}
