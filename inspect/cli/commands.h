// The four commands, each wiring the rooms below together: read, decide,
// present. Their errors are thrown as InspectError, naming their input.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "inspect/cli/progress.h"
#include "inspect/decide/key_source.h"

// What every command is run with.
struct CommandContext {
  Key key;
  bool json = false;
  bool verbose = false;  // name every part of a mail that could not be read
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  // The run's progress line, drawn as files are read when it is enabled.
  ProgressLine* progress = nullptr;
};

// show FILE...: one result per file, in order, going on past a bad one.
// Returns 0 when every file was decoded, else 2.
int RunShow(std::span<const std::string> files, const CommandContext& context);

// compare A B: 0 same machine, 1 different machines.
int RunCompare(const std::string& a, const std::string& b, const CommandContext& context);

// match REPORT ARCHIVE...: every archived report that is the same machine as
// REPORT, most addresses in common first, then by path and line. REPORT's own
// file is not searched, should it be in the archive. 0 when there is a match,
// 1 when there is none.
int RunMatch(const std::string& report, std::span<const std::string> archives,
             const CommandContext& context);

// group ARCHIVE...: the machines found in more than one archived report,
// largest group first. 0 when there is a group, 1 when there is none.
int RunGroup(std::span<const std::string> archives, const CommandContext& context);
