// The cipher key fingerprint-inspect decodes with. It comes from a file or
// the environment, never from the command line, where the process list and
// the shell history would show it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class KeySource {
  kFile,         // --key-file FILE
  kEnvironment,  // FINGERPRINT_KEY
  kBuiltIn,      // the key this tool was built with, FingerprintKey
};

// "file", "environment" or "built-in", as the JSON output names them.
std::string_view KeySourceName(KeySource source);

// The environment variable that holds a key.
inline constexpr const char* kKeyVariable = "FINGERPRINT_KEY";

// The value of an environment variable, or std::nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Returns `key` when it is 34 characters from A-Z, a-z and 0-9. Otherwise
// throws InspectError (bad key) with a message that names `origin` and what is
// wrong, but shows none of the key's characters.
std::string CheckKey(std::string_view key, std::string_view origin);

struct Key {
  std::string value;
  KeySource source = KeySource::kBuiltIn;
};

// The key from `key_file` when there is one (a byte-order mark and
// whitespace around the key, as editors leave them, are dropped), else from
// FINGERPRINT_KEY, else the built-in key. Throws InspectError (bad key) when
// the file cannot be read or the key is not one.
Key LoadKey(const std::optional<std::string>& key_file, const EnvironmentLookup& environment);
