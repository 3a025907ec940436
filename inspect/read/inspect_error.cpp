/*
 * Gives a Problem its name from a table that must list the names in the order of the enumerators.
 */
#include "inspect/read/inspect_error.h"

#include "inspect/text/names.h"

std::string_view ProblemCode(Problem problem) {
  static constexpr std::array<std::string_view, 10> kCodes = {
      "usage",     "bad-key",    "unreadable",      "no-fingerprint",  "bad-character",
      "too-short", "bad-digest", "digest-mismatch", "several-reports", "undecodable-layout",
  };
  // A problem inserted before the last one does not compile until the table has grown too.
  static_assert(kCodes.size() == static_cast<std::size_t>(Problem::kUndecodableLayout) + 1);
  return NameOf(kCodes, problem);
}
