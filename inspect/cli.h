// The command line of fingerprint-inspect, apart from the process so that
// tests can run it with their own streams and environment.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>

// The value of an environment variable, or std::nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Runs `fingerprint-inspect ARGUMENTS...` (without the program name), reading
// standard input from `in`. Returns the exit status:
//   show:    0 decoded, 2 bad input;
//   compare: 0 same machine, 1 different machines, 2 bad input;
//   2 as well for a bad command line, a bad key or an unreadable file.
// --help and --version return 0.
int RunInspect(std::span<const std::string> arguments, std::istream& in, std::ostream& out,
               std::ostream& err, const EnvironmentLookup& environment);
