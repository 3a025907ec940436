// What fingerprint-inspect prints for licensing back-ends with --json: one
// JSON document on one line for each result, error or summary. The shapes
// are "format": 1, a promise: fields are only ever added, never changed in
// meaning, and they keep their order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/decide/archive_reports.h"
#include "inspect/decide/compare.h"
#include "inspect/decide/inspection.h"
#include "inspect/decide/key_source.h"
#include "inspect/decide/machine_groups.h"
#include "inspect/read/inspect_error.h"

// The version of the shapes, raised only if a field ever changes meaning.
inline constexpr int kJsonFormat = 1;

// Each document ends in a line end.
std::string ShowJson(const NamedInspection& named, KeySource key);
std::string CompareJson(const NamedInspection& a, const NamedInspection& b,
                        const Comparison& comparison, KeySource key);
std::string MatchJson(const ArchiveMatch& match);
std::string GroupJson(const std::vector<ArchivedReport>& reports, const MachineGroup& group);
std::string SummaryJson(std::string_view command, KeySource key, const ArchiveCounts& counts,
                        std::size_t found);

// An error of `command`; no command (null) when the command line did not get
// that far. The error names the input it concerns, if any.
std::string ErrorJson(std::optional<std::string_view> command, const InspectError& error);
