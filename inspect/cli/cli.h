// The command line of fingerprint-inspect, apart from the process so that
// tests can run it with their own streams and environment.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "inspect/decide/key_source.h"

// Runs `fingerprint-inspect ARGUMENTS...` (without the program name), reading
// standard input from `in`. Returns the exit status:
//   show:    0 decoded, 2 bad input;
//   compare: 0 same machine, 1 different machines, 2 bad input;
//   match:   0 a match, 1 none, 2 bad REPORT;
//   group:   0 a machine in several reports, 1 none;
//   2 as well for a bad command line, a bad key or an unreadable file.
// --help and --version return 0. `error_is_terminal`: whether standard error
// is a terminal, where show, match and group show how far they have got
// (progress.h) unless the output is JSON.
int RunInspect(std::span<const std::string> arguments, std::istream& in, std::ostream& out,
               std::ostream& err, const EnvironmentLookup& environment,
               bool error_is_terminal = false);
