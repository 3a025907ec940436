/*
 * Takes a report from raw text to decoded parts; parsing comes first because decoding needs its
 * fingerprint and first line.
 */
#include "inspect/inspection.h"

#include "fingerprint/fingerprint.h"
#include "inspect/inspect_error.h"

DecodedFingerprint DecodeReport(const ParsedReport& report, std::string_view key) {
  try {
    return SplitPlainText(DecodeFingerprint(report.fingerprint, key));
  } catch (const LayoutException& error) {
    // Only a LayoutException is translated here; whatever else decoding throws passes through
    // unchanged.
    throw InspectError(Problem::kUndecodableLayout, report.first_line, error.what());
  }
}

Inspection InspectReport(std::string_view input, std::string_view key) {
  Inspection inspection;
  inspection.report = ParseReport(input);
  inspection.decoded = DecodeReport(inspection.report, key);
  return inspection;
}
