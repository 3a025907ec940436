// The Outlook room's reasons named in the tests' expectations: finer than
// the tool's output, which names a broken chain, a broken directory and bad
// properties alike as undecodable, so that a test shows which one a break
// gives.
#pragma once

#include <string_view>

#include "inspect/outlook/outlook_problem.h"

inline std::string_view OutlookUnreadName(OutlookUnread reason) {
  switch (reason) {
    case OutlookUnread::kTooLarge:
      return "too large";
    case OutlookUnread::kNotReadable:
      return "not readable";
    case OutlookUnread::kBrokenChain:
      return "broken sector chain";
    case OutlookUnread::kBrokenDirectory:
      return "broken directory";
    case OutlookUnread::kBadProperties:
      return "bad properties";
    case OutlookUnread::kTooDeep:
      return "nested too deep";
    case OutlookUnread::kBadChecksum:
      return "bad checksum";
    case OutlookUnread::kBrokenTree:
      return "broken tree";
    case OutlookUnread::kUnsupportedCharset:
      return "unsupported charset";
  }
  return "unknown";
}
