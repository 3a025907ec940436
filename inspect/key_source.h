// The cipher key fingerprint-inspect decodes with. It comes from a file or
// the environment, never from the command line, where the process list and
// the shell history would show it.
#pragma once

#include <string>
#include <string_view>

enum class KeySource {
  kFile,         // --key-file FILE
  kEnvironment,  // FINGERPRINT_KEY
  kBuiltIn,      // the key this tool was built with, FingerprintKey
};

// "file", "environment" or "built-in", as the JSON output names them.
std::string_view KeySourceName(KeySource source);

// Returns `key` when it is 34 characters from A-Z, a-z and 0-9. Otherwise
// throws InspectError (bad key) with a message that names `origin` and what is
// wrong, but shows none of the key's characters.
std::string CheckKey(std::string_view key, std::string_view origin);
