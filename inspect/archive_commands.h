// The commands that read the vendor's archive: match and group.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "inspect/key_source.h"
#include "inspect/output.h"

struct ArchiveOptions {
  std::span<const std::string> archives;
  std::string_view key;
  KeySource key_source = KeySource::kBuiltIn;
  bool json = false;
};

// match REPORT ARCHIVE...: every archived report that is the same machine as
// `report`, most addresses in common first, then by path and line. The file
// `report_file` (empty for standard input) is not searched, should it be in
// the archive. Returns 0 when there is a match, 1 when there is none.
int MatchArchive(const NamedInspection& report, const std::string& report_file,
                 const ArchiveOptions& options, std::ostream& out, std::ostream& err);

// group ARCHIVE...: the machines found in more than one archived report,
// largest group first. Returns 0 when there is a group, 1 when there is none.
int GroupArchive(const ArchiveOptions& options, std::ostream& out, std::ostream& err);
