// Where something stands within something else, as the readers name what
// they could not read: "mail.zip: logs/app.log", "Inbox:#3: attachment 2".
#pragma once

#include <string>
#include <string_view>

// `what` within `where`, "where: what"; `what` alone when `where` is empty
// (the top of the file, which needs no name).
inline std::string Within(std::string_view where, std::string_view what) {
  if (where.empty()) {
    return std::string(what);
  }
  std::string within(where);
  within += ": ";
  within += what;
  return within;
}
