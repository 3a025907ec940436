// Feeds arbitrary bytes to fingerprint-inspect's report reader and on through
// decoding, comparison and both output formats, as the tool does with what
// licensees send. Besides crashes and sanitizer findings, it traps when a
// result breaks what the parser promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fingerprint/fingerprint.h"
#include "fingerprint/layout.h"
#include "inspect/decide/compare.h"
#include "inspect/decide/inspection.h"
#include "inspect/present/json_output.h"
#include "inspect/present/text_output.h"
#include "inspect/read/inspect_error.h"
#include "inspect/read/report_parser.h"

namespace {

bool IsAlphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

void Print(const NamedInspection& named) {
  const Comparison comparison =
      CompareFingerprints(named.inspection.decoded, named.inspection.decoded);
  Require(comparison.same_machine);
  ShowText(named);
  ShowJson(named, KeySource::kBuiltIn);
  CompareText(named, named, comparison);
  CompareJson(named, named, comparison, KeySource::kBuiltIn);
}

void CheckReport(std::string_view input) {
  const ReportOutcome outcome = ParseReport(input);
  if (const auto* problem = std::get_if<InputProblem>(&outcome)) {
    InspectError error(*problem);
    error.set_source("fuzz");
    ErrorText(error);
    ErrorJson("show", error);
    return;
  }
  const ParsedReport& report = std::get<ParsedReport>(outcome);
  try {
    Require(report.fingerprint.size() >= kShortestFingerprint);
    for (const char c : report.fingerprint) {
      Require(IsAlphanumeric(c));
    }
    Require(report.first_line >= 1 && report.first_line <= report.last_line);
    Require(!report.digest || ComputeMd5Check(report.fingerprint) == report.digest->value);
    Print({"fuzz", InspectReport(input, FingerprintKey), std::nullopt});
  } catch (InspectError& error) {
    error.set_source("fuzz");
    ErrorJson("show", error);
  }
}

// Random bytes almost never pass the digest and the key, so the layout is
// also fed the input directly, as if it were decoded text.
void CheckLayout(std::string_view input) {
  // Every outcome is a value: nothing may be thrown out of the layout.
  SplitOutcome split = SplitPlainText(input);
  if (auto* decoded_text = std::get_if<DecodedFingerprint>(&split)) {
    NamedInspection named{"fuzz", {}, std::nullopt};
    named.inspection.decoded = std::move(*decoded_text);
    const DecodedFingerprint& decoded = named.inspection.decoded;
    Require(decoded.uuid.size() == 32 && decoded.cpu_signature.size() == 16);
    Require(decoded.uuid + decoded.address_group + decoded.cpu_signature == input);
    if (decoded.addresses_split) {
      std::string joined;
      for (const std::string& address : decoded.addresses) {
        joined += address;
      }
      Require(joined == decoded.address_group);
    }
    named.inspection.report.fingerprint = std::string(input);
    named.inspection.report.first_line = 1;
    named.inspection.report.last_line = 1;
    Print(named);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckReport(input);
  CheckLayout(input);
  return 0;
}
