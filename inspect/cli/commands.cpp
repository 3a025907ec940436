#include "inspect/cli/commands.h"

#include <algorithm>
#include <tuple>
#include <type_traits>
#include <vector>

#include "inspect/decide/archive_reports.h"
#include "inspect/decide/compare.h"
#include "inspect/decide/inspection.h"
#include "inspect/decide/machine_groups.h"
#include "inspect/decide/report_file.h"
#include "inspect/decide/report_store.h"
#include "inspect/present/json_output.h"
#include "inspect/present/text_output.h"
#include "inspect/read/archive.h"
#include "inspect/read/folder_listing.h"
#include "inspect/read/inspect_error.h"

namespace {

bool ShowingProgress(const CommandContext& context) {
  return context.progress != nullptr && context.progress->enabled();
}

// Reads and decodes one report. Its errors name it as their source. A large
// file's reading shows how far it has got.
NamedInspection InspectOperand(const std::string& operand, const CommandContext& context) {
  if (operand == "-") {
    return InspectStandardInput(context.in, context.key.value);
  }
  if (!ShowingProgress(context)) {
    return InspectFile(operand, context.key.value);
  }
  ProgressLine& line = *context.progress;
  return InspectFile(operand, context.key.value, [&line](std::uint64_t bytes) {
    if (line.Due()) {
      line.Draw(BytesReadText(bytes));
    }
  });
}

void WarnIfUnverified(const NamedInspection& named, const CommandContext& context) {
  if (!named.inspection.report.digest) {
    context.err << UnverifiedWarning(named);
  }
}

// Throws InspectError (usage) naming the first of `archives` that does not
// exist: a mistyped name, which must not pass for an archive without matches.
void RequireArchivesExist(std::span<const std::string> archives) {
  for (const std::string& archive : archives) {
    if (KindOfNamed(archive) == NamedKind::kMissing) {
      throw InspectError(Problem::kUsage, 0, "no such file or folder: " + archive);
    }
  }
}

// What the archive's files hold, on the calling thread in the order of the
// files: reports to `report`, whole, or packed when it takes a record;
// unreadable files named on the error stream in their place among the files,
// and with --verbose each part of a mail that could not be read.
template <typename OnReport, typename Keep>
class ArchiveOutput final : public ArchiveSink {
 public:
  ArchiveOutput(const CommandContext& context, OnReport report, Keep keep)
      : context_(context), report_(std::move(report)), keep_(std::move(keep)) {}

  bool KeepOnAnyThread(const DecodedFingerprint& decoded) const override { return keep_(decoded); }
  bool WantsUnreadParts() const override { return context_.verbose; }
  bool WantsReportsPacked() const override { return kPacked; }
  void ReportInOrder(ArchivedReport&& report) override {
    if constexpr (!kPacked) {
      report_(std::move(report));
    }
  }
  void PackedReportInOrder(std::string_view record) override {
    if constexpr (kPacked) {
      report_(record);
    }
  }
  void UnreadPartInOrder(const UnreadPart& part) override { context_.err << UnreadPartText(part); }
  void UnreadableInOrder(const std::string& path, const std::string& reason) override {
    context_.err << UnreadableText(path, reason);
  }
  void SkippedInOrder(const std::string& path, const std::string& reason) override {
    context_.err << SkippedText(path, reason);
  }
  bool WantsProgress() const override { return ShowingProgress(context_); }
  void ProgressInOrder(const ReadSoFar& so_far) override {
    if (context_.progress->Due()) {
      context_.progress->Draw(ProgressText(so_far));
    }
  }

 private:
  static constexpr bool kPacked = std::is_invocable_v<OnReport, std::string_view>;

  const CommandContext& context_;
  OnReport report_;
  Keep keep_;
};

// Every report of the archives, to `report`, when `keep` wants it.
template <typename OnReport, typename Keep>
ArchiveCounts ReadArchives(std::span<const std::string> archives, const std::string& leave_out,
                           const CommandContext& context, OnReport report, Keep keep) {
  RequireArchivesExist(archives);
  ArchiveOutput output(context, std::move(report), std::move(keep));
  ArchivedFileReader reader(context.key.value, output, ReadingThreads(), leave_out);
  WalkArchive(archives, reader);
  return reader.Finish();
}

void Summarise(std::string_view command, const CommandContext& context, const ArchiveCounts& counts,
               std::size_t found) {
  if (context.json) {
    context.out << SummaryJson(command, context.key.source, counts, found);
  }
  context.err << kProgram << ": " << SummaryText(command, counts, found);
}

// 0 when something was found, 1 when nothing was; 2 when an archive named on
// the command line could not be read, since then "nothing" is not known.
int Status(const ArchiveCounts& counts, bool found) {
  if (counts.walk.archives_unreadable > 0) {
    return 2;
  }
  return found ? 0 : 1;
}

}  // namespace

int RunShow(std::span<const std::string> files, const CommandContext& context) {
  static const std::vector<std::string> kStandardInputOnly = {"-"};
  int status = 0;
  bool shown = false;
  for (const std::string& file : files.empty() ? std::span(kStandardInputOnly) : files) {
    try {
      const NamedInspection named = InspectOperand(file, context);
      WarnIfUnverified(named, context);
      if (shown && !context.json) {
        context.out << "\n";
      }
      // Each result as soon as it is known: the next file may take long.
      context.out << (context.json ? ShowJson(named, context.key.source) : ShowText(named))
                  << std::flush;
      shown = true;
    } catch (const InspectError& error) {
      context.err << ErrorText(error);
      if (context.json) {
        context.out << ErrorJson("show", error);
      }
      status = 2;
    }
  }
  return status;
}

int RunCompare(const std::string& a, const std::string& b, const CommandContext& context) {
  const NamedInspection first = InspectOperand(a, context);
  const NamedInspection second = InspectOperand(b, context);
  WarnIfUnverified(first, context);
  WarnIfUnverified(second, context);
  const Comparison comparison =
      CompareFingerprints(first.inspection.decoded, second.inspection.decoded);
  context.out << (context.json ? CompareJson(first, second, comparison, context.key.source)
                               : CompareText(first, second, comparison));
  return comparison.same_machine ? 0 : 1;
}

int RunMatch(const std::string& report, std::span<const std::string> archives,
             const CommandContext& context) {
  const NamedInspection searched = InspectOperand(report, context);
  WarnIfUnverified(searched, context);
  // Only the matches are kept: the archive is read one report at a time.
  std::vector<ArchiveMatch> matches;
  // Most reports of an archive are other machines: they are left where
  // they were found, on the worker threads.
  const DecodedFingerprint& wanted = searched.inspection.decoded;
  const ArchiveCounts counts = ReadArchives(
      archives, report == "-" ? "" : report, context,
      [&](ArchivedReport&& archived) {
        Comparison comparison = CompareFingerprints(wanted, archived.decoded);
        matches.push_back({std::move(archived), std::move(comparison)});
      },
      // Called on the worker threads: it only reads.
      [&](const DecodedFingerprint& decoded) { return IsSameMachine(wanted, decoded); });
  const auto common = [](const ArchiveMatch& match) {
    return match.comparison.addresses ? match.comparison.addresses->common.size() : 0;
  };
  std::sort(matches.begin(), matches.end(), [&](const ArchiveMatch& a, const ArchiveMatch& b) {
    const std::size_t common_a = common(a);
    const std::size_t common_b = common(b);
    return std::tie(common_b, a.archived.source, a.archived.line) <
           std::tie(common_a, b.archived.source, b.archived.line);
  });
  for (const ArchiveMatch& match : matches) {
    context.out << (context.json ? MatchJson(match) : MatchText(match));
  }
  Summarise("match", context, counts, matches.size());
  return Status(counts, !matches.empty());
}

int RunGroup(std::span<const std::string> archives, const CommandContext& context) {
  // The decoded identifiers and where they were found, packed; not the
  // files.
  ReportStore reports;
  const ArchiveCounts counts = ReadArchives(
      archives, "", context, [&](std::string_view record) { reports.AddPacked(record); },
      [](const DecodedFingerprint&) { return true; });
  // A machine applied more than once when its reports stand for more than
  // one application: a thread of mail quoting its report again is one.
  const std::vector<std::size_t> applications = ApplicationsOf(reports);
  std::vector<MachineGroup> groups;
  for (std::vector<std::size_t>& members : GroupSameMachines(reports)) {
    const std::size_t count = CountApplications(applications, members);
    if (count > 1) {
      groups.push_back({std::move(members), count});
    }
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // The group's own reports, unpacked, and the group as indices into them.
    std::vector<ArchivedReport> members;
    MachineGroup group{{}, groups[i].applications};
    for (const std::size_t member : groups[i].members) {
      group.members.push_back(members.size());
      members.push_back(reports.Get(member));
    }
    if (context.json) {
      context.out << GroupJson(members, group);
    } else {
      context.out << (i == 0 ? "" : "\n") << GroupText(i + 1, members, group);
    }
  }
  Summarise("group", context, counts, groups.size());
  return Status(counts, !groups.empty());
}
