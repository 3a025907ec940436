#include "inspect/decide/inspection.h"

#include "fingerprint/fingerprint.h"

DecodeOutcome DecodeReport(const ParsedReport& report, std::string_view key) {
  SplitOutcome split = SplitPlainText(DecodeFingerprint(report.fingerprint, key));
  if (auto* fault = std::get_if<LayoutFault>(&split)) {
    return InputProblem{Problem::kUndecodableLayout, report.first_line, std::move(fault->message)};
  }
  return std::get<DecodedFingerprint>(std::move(split));
}

Inspection InspectReport(std::string_view input, std::string_view key) {
  ReportOutcome parsed = ParseReport(input);
  if (const auto* problem = std::get_if<InputProblem>(&parsed)) {
    throw InspectError(*problem);
  }
  Inspection inspection;
  inspection.report = std::get<ParsedReport>(std::move(parsed));
  DecodeOutcome decoded = DecodeReport(inspection.report, key);
  if (const auto* problem = std::get_if<InputProblem>(&decoded)) {
    throw InspectError(*problem);
  }
  inspection.decoded = std::get<DecodedFingerprint>(std::move(decoded));
  return inspection;
}
