#include "inspect/decide/key_source.h"

#include <array>

#include "base/ascii.h"
#include "fingerprint/fingerprint.h"
#include "inspect/read/input_file.h"
#include "inspect/read/inspect_error.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/encoding.h"
#include "inspect/text/names.h"

namespace {

constexpr std::size_t kKeyLength = 34;
constexpr std::size_t kLargestKeyFile = 4096;

}  // namespace

std::string_view KeySourceName(KeySource source) {
  static constexpr std::array<std::string_view, 3> kNames = {"file", "environment", "built-in"};
  static_assert(kNames.size() == static_cast<std::size_t>(KeySource::kBuiltIn) + 1);
  return NameOf(kNames, source);
}

std::string CheckKey(std::string_view key, std::string_view origin) {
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

Key LoadKey(const std::optional<std::string>& key_file, const EnvironmentLookup& environment) {
  if (key_file) {
    const std::string text =
        ReadNamedFile(*key_file, kLargestKeyFile, Problem::kBadKey, "key file");
    return {CheckKey(ascii::TrimSpace(WithoutUtf8ByteOrderMark(text)), *key_file),
            KeySource::kFile};
  }
  if (const std::optional<std::string> value = environment(kKeyVariable)) {
    return {CheckKey(*value, kKeyVariable), KeySource::kEnvironment};
  }
  return {FingerprintKey, KeySource::kBuiltIn};
}
