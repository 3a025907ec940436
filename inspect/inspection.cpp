#include "inspect/inspection.h"

#include "fingerprint/fingerprint.h"

DecodedFingerprint DecodeReport(const ParsedReport& report, std::string_view key) {
  return SplitPlainText(DecodeFingerprint(report.fingerprint, key), report.first_line);
}

Inspection InspectReport(std::string_view input, std::string_view key) {
  Inspection inspection;
  inspection.report = ParseReport(input);
  inspection.decoded = DecodeReport(inspection.report, key);
  return inspection;
}
