/*
 * Tells an mbox writer's "From " line from prose that begins alike, and takes one quote off quoted
 * separator lines. The postmark check consumes the line word by word, so its tests must keep the
 * order of the fields. Nothing is kept between calls, and MboxUnquoted returns a view into the
 * caller's line.
 */
#include "inspect/mail/mbox_framing.h"

#include <algorithm>
#include <cstddef>

#include "base/ascii.h"

namespace {

// The next word of `rest` (blanks before it skipped), taken off it.
std::string_view NextWord(std::string_view& rest) {
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const std::size_t end = std::min(rest.find(' '), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

bool IsOneOf(std::string_view word, std::string_view names) {
  // `names`: three-letter names one after another.
  if (word.size() != 3) {
    return false;
  }
  // Steps of three match whole names only: "onT" spans "MonTue" but is refused.
  for (std::size_t at = 0; at + 3 <= names.size(); at += 3) {
    if (names.substr(at, 3) == word) {
      return true;
    }
  }
  return false;
}

bool AllDigits(std::string_view word, std::size_t least, std::size_t most) {
  if (word.size() < least || word.size() > most) {
    return false;
  }
  for (const char c : word) {
    if (!ascii::IsDigit(c)) {
      return false;
    }
  }
  return true;
}

// hh:mm or hh:mm:ss.
bool IsTime(std::string_view word) {
  if (word.size() != 5 && word.size() != 8) {
    return false;
  }
  for (std::size_t at = 0; at < word.size(); ++at) {
    if (at % 3 == 2 ? word[at] != ':' : !ascii::IsDigit(word[at])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsMboxPostmark(std::string_view line) {
  if (!line.starts_with("From ")) {
    return false;
  }
  std::string_view rest = line.substr(5);
  if (NextWord(rest).empty()) {
    return false;  // no sender
  }
  // Each NextWord takes its word off `rest`, and || runs left to right.
  if (!IsOneOf(NextWord(rest), "MonTueWedThuFriSatSun") ||
      !IsOneOf(NextWord(rest), "JanFebMarAprMayJunJulAugSepOctNovDec") ||
      !AllDigits(NextWord(rest), 1, 2) || !IsTime(NextWord(rest))) {
    return false;
  }
  // The year, after a time zone or before one.
  for (std::size_t words = 0; words < 2; ++words) {
    // "2024" passes at once, "+0100 2024" on the second try; a line that has run out gives an
    // empty word, which fails.
    if (AllDigits(NextWord(rest), 4, 4)) {
      return true;
    }
  }
  return false;
}

std::string_view MboxUnquoted(std::string_view line) {
  if (line.starts_with('>')) {
    const std::size_t quotes = line.find_first_not_of('>');
    // ">>From " lines become ">From "; a line of '>' alone stays as it is.
    if (quotes != std::string_view::npos && IsMboxSeparator(line.substr(quotes))) {
      line.remove_prefix(1);
    }
  }
  return line;
}
