// Which archived reports come from the same machine, by the rule of
// CompareFingerprints, joined transitively: a machine whose adapters were
// replaced one at a time over the years is one machine throughout.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "inspect/decide/archive_reports.h"
#include "inspect/decide/report_store.h"

// The groups of two or more reports connected by the same-machine relation
// (connected components), as indices into `reports`. Each group lists its
// reports by source and line; the groups come largest first, then by their
// first report.
//
// Same machine needs the same UUID (case ignored) and the same processor
// signature, so reports are compared only within such a bucket, and joined
// there through an index of their addresses, never pairwise: an archive of a
// hundred thousand reports takes about as long as reading it.
std::vector<std::vector<std::size_t>> GroupSameMachines(const ReportStore& reports);

// A machine found in the archive: its reports, as indices, and the number of
// applications they stand for.
struct MachineGroup {
  std::vector<std::size_t> members;
  std::size_t applications = 0;
};

// The addresses of a group's reports: those split into addresses, sorted and
// each once, and the address groups that could not be split.
struct GroupAddresses {
  std::vector<std::string> addresses;
  std::vector<std::string> unsplit;
};

GroupAddresses AddressesOf(const std::vector<ArchivedReport>& reports,
                           const std::vector<std::size_t>& members);

// The application each report belongs to, as an id per report: reports in
// mails linked by Message-ID, In-Reply-To and References form one thread, and
// a thread is one application, however often its replies quote a report,
// while the reports come from the thread's applicant (the sender of its first
// mail with a report: the one that refers to the fewest others) or from that
// mail's To and Cc (the vendor's replies). Those headers are the licensee's to
// write: a report in the thread from anyone else is another application, one
// for each such sender (by address). Every report outside a mail is an
// application of its own.
std::vector<std::size_t> ApplicationsOf(const ReportStore& reports);

// How many applications the reports at `members` stand for.
std::size_t CountApplications(const std::vector<std::size_t>& applications,
                              const std::vector<std::size_t>& members);
