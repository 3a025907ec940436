#include "inspect/inspection.h"

#include "fingerprint/fingerprint.h"
#include "inspect/inspect_error.h"

Inspection InspectReport(std::string_view input, std::string_view key) {
  Inspection inspection;
  inspection.report = ParseReport(input);
  try {
    inspection.decoded = SplitPlainText(DecodeFingerprint(inspection.report.fingerprint, key));
  } catch (const LayoutException& error) {
    throw InspectError(Problem::kUndecodableLayout, inspection.report.first_line, error.what());
  }
  return inspection;
}
