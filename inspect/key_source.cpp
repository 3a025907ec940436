/*
 * Names a key's source and checks a key's form, throwing at the first fault: its length, then its
 * characters from the left.
 */
#include "inspect/key_source.h"

#include "base/ascii.h"
#include "inspect/inspect_error.h"

namespace {

// Both messages below spell out 34 themselves, so they must change with this value.
constexpr std::size_t kKeyLength = 34;

}  // namespace

std::string_view KeySourceName(KeySource source) {
  switch (source) {
    case KeySource::kFile:
      return "file";
    case KeySource::kEnvironment:
      return "environment";
    case KeySource::kBuiltIn:
      return "built-in";
  }
  return "unknown";
}

std::string CheckKey(std::string_view key, std::string_view origin) {
  // Nothing is trimmed: 34 good characters and a line break count as 35 and are refused.
  if (key.size() != kKeyLength) {
    throw InspectError(Problem::kBadKey, 0,
                       "the key from " + std::string(origin) + " has " +
                           std::to_string(key.size()) +
                           " characters; a fingerprint key has exactly 34 letters and digits");
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (!ascii::IsAlphanumeric(key[i])) {
      throw InspectError(Problem::kBadKey, 0,
                         "character " + std::to_string(i + 1) + " of the key from " +
                             std::string(origin) +
                             " is not a letter or digit; a fingerprint key has exactly 34 "
                             "characters from A-Z, a-z and 0-9");
    }
  }
  return std::string(key);
}
