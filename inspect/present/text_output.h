// What fingerprint-inspect prints for people: every command's result, the
// summary of an archive, errors and warnings. File names are written with
// EscapeForTerminal: a name may hold any byte but a slash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/decide/archive_reports.h"
#include "inspect/decide/compare.h"
#include "inspect/decide/inspection.h"
#include "inspect/decide/machine_groups.h"
#include "inspect/read/inspect_error.h"

// The name every message of the tool starts with.
inline constexpr std::string_view kProgram = "fingerprint-inspect";

std::string ShowText(const NamedInspection& named);
std::string CompareText(const NamedInspection& a, const NamedInspection& b,
                        const Comparison& comparison);

// One line, ending in a line end.
std::string MatchText(const ArchiveMatch& match);

// Group `number` (from 1) of the machines found in several applications: its
// reports, indices into `reports`, ending in a line end.
std::string GroupText(std::size_t number, const std::vector<ArchivedReport>& reports,
                      const MachineGroup& group);

// The summary of a walk, on one line. `command` is "match" or "group",
// `found` the number of matches or groups.
std::string SummaryText(std::string_view command, const ArchiveCounts& counts, std::size_t found);

// "fingerprint-inspect: SOURCE:LINE: MESSAGE", one line, in the form editors
// and terminals recognise; with a hint to --help after a bad command line.
std::string ErrorText(const InspectError& error);

// A part of a mail in the archive that could hold a report and was not read
// (with --verbose); one line.
std::string UnreadPartText(const UnreadPart& part);

// A file or folder of the archive that could not be read, and why; one line.
std::string UnreadableText(const std::string& path, std::string_view reason);
// "fingerprint-inspect: skipped PATH: REASON", one line: an entry of a
// folder that is not a file to read.
std::string SkippedText(const std::string& path, std::string_view reason);

// How far a long run has got, for the line on a terminal that is written
// over as it goes (no line end): "1234 files read (56.7 MiB), 89 reports
// decoded", and of one file, "56.7 MiB read".
std::string ProgressText(const ReadSoFar& so_far);
std::string BytesReadText(std::uint64_t bytes);

// "fingerprint-inspect: warning: ...", one line.
std::string WarningText(std::string_view warning);
// The warning for a report that holds no MD5Check line.
std::string UnverifiedWarning(const NamedInspection& named);
// The warning for decoding with the key the tool was built with.
std::string BuiltInKeyWarning();
