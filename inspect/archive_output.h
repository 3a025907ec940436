// What match and group print: text for people, JSON Lines for whatever
// database the vendor's licence records live in. The JSON shapes follow the
// same "format": 1 promise as show and compare: fields are only ever added.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/archive.h"
#include "inspect/compare.h"
#include "inspect/key_source.h"

// An archived report that is the same machine as the report searched for.
struct ArchiveMatch {
  ArchivedReport archived;
  Comparison comparison;  // the report searched for as A, the archived one as B
};

// One line each, ending in a line end.
std::string MatchText(const ArchiveMatch& match);
std::string MatchJson(const ArchiveMatch& match);

// Group `number` (from 1) of the machines found in several reports: the
// reports at `members` of `reports`. The text ends in a line end; the JSON is
// one line.
std::string GroupText(std::size_t number, const std::vector<ArchivedReport>& reports,
                      const std::vector<std::size_t>& members);
std::string GroupJson(const std::vector<ArchivedReport>& reports,
                      const std::vector<std::size_t>& members);

// The summary of a walk, on one line: for the error stream, and as the last
// JSON line. `command` is "match" or "group", `found` the number of matches
// or groups.
std::string SummaryText(std::string_view command, const ArchiveCounts& counts, std::size_t found);
std::string SummaryJson(std::string_view command, KeySource key, const ArchiveCounts& counts,
                        std::size_t found);
