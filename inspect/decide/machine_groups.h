// Which archived reports come from the same machine, by the rule of
// CompareFingerprints, joined transitively: a machine whose adapters were
// replaced one at a time over the years is one machine throughout.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "inspect/decide/archive_reports.h"

// The groups of two or more reports connected by the same-machine relation
// (connected components), as indices into `reports`. Each group lists its
// reports by source and line; the groups come largest first, then by their
// first report.
//
// Same machine needs the same UUID (case ignored) and the same processor
// signature, so reports are compared only within such a bucket, and joined
// there through an index of their addresses, never pairwise: an archive of a
// hundred thousand reports takes about as long as reading it.
std::vector<std::vector<std::size_t>> GroupSameMachines(const std::vector<ArchivedReport>& reports);

// The addresses of a group's reports: those split into addresses, sorted and
// each once, and the address groups that could not be split.
struct GroupAddresses {
  std::vector<std::string> addresses;
  std::vector<std::string> unsplit;
};

GroupAddresses AddressesOf(const std::vector<ArchivedReport>& reports,
                           const std::vector<std::size_t>& members);
