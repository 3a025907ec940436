/*
 * Scans header field text with plain forward loops that keep no state and stay within the view
 * they are given.
 */
#include "inspect/mail/field_syntax.h"

#include <algorithm>

#include "base/ascii.h"
#include "inspect/text/ascii_text.h"

namespace {

bool IsFieldNameCharacter(char c) {
  return ascii::IsAlphanumeric(c) || c == '-' || c == '_' || c == '.';
}

}  // namespace

std::size_t FieldNameLength(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && IsFieldNameCharacter(line[end])) {
    ++end;
  }
  std::size_t colon = end;
  while (colon < line.size() && IsFieldBlank(line[colon])) {
    ++colon;
  }
  // "Subject : x" gives 7: blanks before the colon are skipped but not counted.
  return end > 0 && colon < line.size() && line[colon] == ':' ? end : 0;
}

std::size_t SkipBlanksAndComments(std::string_view value, std::size_t at) {
  while (at < value.size()) {
    if (IsFieldWhitespace(value[at])) {
      ++at;
    } else if (value[at] == '(') {
      std::size_t depth = 0;
      for (; at < value.size(); ++at) {
        if (value[at] == '\\') {
          // Together with the loop's own step this passes the quoted character, so "\)" leaves the
          // depth alone.
          ++at;
        } else if (value[at] == '(') {
          ++depth;
        } else if (value[at] == ')' && --depth == 0) {
          ++at;
          break;
        }
      }
    } else {
      break;
    }
  }
  // For "(\" the two steps take `at` to 3 in a value of 2.
  return std::min(at, value.size());
}

std::string_view TrimWhitespace(std::string_view text) {
  return ascii::TrimWhere(text, IsFieldWhitespace);
}
