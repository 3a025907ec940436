// The syntax of header fields that every reader of mail/ meets (RFC 5322,
// RFC 822's comments): where a field's name ends, the blanks around it, and
// the comments in a value. A bottom file: it includes nothing of mail/.
#pragma once

#include <cstddef>
#include <string_view>

// The blanks that fold a field and may stand around its colon.
inline bool IsFieldBlank(char c) {
  return c == ' ' || c == '\t';
}

// Spaces, tabs, CR and LF: what stands between the words of a field.
inline bool IsFieldWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The length of the field name when `line` starts a header field
// ("Name: value", or the old "Name : value"), else 0.
std::size_t FieldNameLength(std::string_view line);

// `text` without spaces, tabs, CR and LF at either end.
std::string_view TrimWhitespace(std::string_view text);

// Where the blanks and RFC 822 comments (nested, with quoted pairs) that
// start at `at` in a field value end: the next character that is neither,
// else the value's end, which a comment left open, or a quoted pair cut
// short, runs to and never past.
std::size_t SkipBlanksAndComments(std::string_view value, std::size_t at);
