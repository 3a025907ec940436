/*
 * Copies text byte by byte, so an existing "\r\n" comes out as "\r\r\n".
 */
#include "base/console.h"

std::string WithCrlfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') {
      out.push_back('\r');
    }
    out.push_back(c);
  }
  return out;
}
