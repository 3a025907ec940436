// What fingerprint-inspect prints: text for people, JSON for licensing
// back-ends. The JSON shape is stable; fields are only ever added.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inspect/compare.h"
#include "inspect/inspect_error.h"
#include "inspect/inspection.h"
#include "inspect/json_writer.h"
#include "inspect/key_source.h"

// A report and the name it was read under: a file name, or "standard input".
struct NamedInspection {
  std::string source;
  Inspection inspection;
};

// The text output's columns: a label padded to kLabelWidth, then its value.
inline constexpr std::size_t kLabelWidth = 15;
std::string Label(std::string_view label);

std::string ShowText(const NamedInspection& named);
std::string CompareText(const NamedInspection& a, const NamedInspection& b,
                        const Comparison& comparison);

// One JSON document on one line, ending in a line end. `command` is "show" or
// "compare" (empty when the command line did not get that far); the error
// names the input it concerns, if any.
std::string ShowJson(const NamedInspection& named, KeySource key);
std::string CompareJson(const NamedInspection& a, const NamedInspection& b,
                        const Comparison& comparison, KeySource key);
std::string ErrorJson(std::string_view command, const InspectError& error);

// The "addresses" member of a comparison: whether the addresses could be
// compared, whether the groups are the same, and the addresses in common and
// only on either side, under the names `only_a` and `only_b`.
void WriteAddressComparison(JsonWriter& json, const Comparison& comparison, std::string_view only_a,
                            std::string_view only_b);

// Each address as FormatAddress writes it.
std::vector<std::string> FormattedAddresses(const std::vector<std::string>& addresses);
