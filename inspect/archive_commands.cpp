/*
 * Runs the two searches over an archive, one for reports from the same machine as a given report
 * and one that groups all its reports by machine. Both check that the named archives exist before
 * walking them, collect decoded reports through the visitor, and write results once the walk has
 * ended. Results go to `out`, and a closing summary follows them. The return value is 0 when
 * something was found and 1 when nothing was.
 */
#include "inspect/archive_commands.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "inspect/archive.h"
#include "inspect/archive_output.h"
#include "inspect/compare.h"
#include "inspect/machine_groups.h"

namespace {

constexpr std::string_view kProgram = "fingerprint-inspect";

// The text summary goes to `err` in either mode, so with JSON `out` carries nothing but JSON.
void Summarise(std::string_view command, const ArchiveOptions& options, const ArchiveCounts& counts,
               std::size_t found, std::ostream& out, std::ostream& err) {
  if (options.json) {
    out << SummaryJson(command, options.key_source, counts, found);
  }
  err << kProgram << ": " << SummaryText(command, counts, found);
}

}  // namespace

int MatchArchive(const NamedInspection& report, const std::string& report_file,
                 const ArchiveOptions& options, std::ostream& out, std::ostream& err) {
  RequireArchivesExist(options.archives);
  // Only the matches are kept: the archive is read one report at a time.
  std::vector<ArchiveMatch> matches;
  const ArchiveCounts counts = WalkArchive(
      options.archives, options.key, report_file,
      [&](ArchivedReport&& archived) {
        Comparison comparison = CompareFingerprints(report.inspection.decoded, archived.decoded);
        if (comparison.same_machine) {
          matches.push_back({std::move(archived), std::move(comparison)});
        }
      },
      err);
  // A comparison without addresses ranks as zero in common.
  const auto common = [](const ArchiveMatch& match) {
    return match.comparison.addresses ? match.comparison.addresses->common.size() : 0;
  };
  // Most common addresses first, then by path and line. The counts are swapped between the sides:
  // with 3 in `a` and 1 in `b`, 1 < 3 puts `a` first. std::tie binds references, hence the named
  // counts.
  std::sort(matches.begin(), matches.end(), [&](const ArchiveMatch& a, const ArchiveMatch& b) {
    const std::size_t common_a = common(a);
    const std::size_t common_b = common(b);
    return std::tie(common_b, a.archived.source, a.archived.line) <
           std::tie(common_a, b.archived.source, b.archived.line);
  });
  for (const ArchiveMatch& match : matches) {
    out << (options.json ? MatchJson(match) : MatchText(match));
  }
  Summarise("match", options, counts, matches.size(), out, err);
  return matches.empty() ? 1 : 0;
}

int GroupArchive(const ArchiveOptions& options, std::ostream& out, std::ostream& err) {
  RequireArchivesExist(options.archives);
  // The decoded identifiers and where they were found; not the files.
  std::vector<ArchivedReport> reports;
  const ArchiveCounts counts = WalkArchive(
      options.archives, options.key, "",
      [&](ArchivedReport&& archived) { reports.push_back(std::move(archived)); }, err);
  // Groups hold indexes into `reports`, which must keep its order until they are printed.
  const std::vector<std::vector<std::size_t>> groups = GroupSameMachines(reports);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (options.json) {
      out << GroupJson(reports, groups[i]);
    } else {
      out << (i == 0 ? "" : "\n") << GroupText(i + 1, reports, groups[i]);
    }
  }
  Summarise("group", options, counts, groups.size(), out, err);
  return groups.empty() ? 1 : 0;
}
