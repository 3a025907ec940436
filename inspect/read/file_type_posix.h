// What a file on Linux that is neither a regular file, a folder nor a link
// is, in the words its messages use.
#pragma once

#include <sys/stat.h>

#include <string_view>

inline std::string_view SpecialFileType(mode_t mode) {
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "a device";
  }
  return "of an unknown type";
}
