#include "inspect/inspection.h"

#include "fingerprint/fingerprint.h"

Inspection InspectReport(std::string_view input, std::string_view key) {
  Inspection inspection;
  inspection.report = ParseReport(input);
  inspection.decoded = SplitPlainText(DecodeFingerprint(inspection.report.fingerprint, key),
                                      inspection.report.first_line);
  return inspection;
}
