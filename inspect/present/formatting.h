// What the text and the JSON output write alike.
#pragma once

#include <string>
#include <vector>

#include "fingerprint/layout.h"

// Each address as FormatAddress writes it.
inline std::vector<std::string> FormattedAddresses(const std::vector<std::string>& addresses) {
  std::vector<std::string> formatted;
  formatted.reserve(addresses.size());
  for (const std::string& address : addresses) {
    formatted.push_back(FormatAddress(address));
  }
  return formatted;
}
