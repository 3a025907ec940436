// The wording of the report a licensee sends: written by the program, found
// again by the vendor tool in whatever a mail or chat made of it. One place,
// so that the writer and the readers cannot drift apart.
#pragma once

#include <cstddef>
#include <string_view>

namespace report_text {

inline constexpr std::string_view kHeading = "The current host fingerprint is as follows:";
// The heading's closing words, which a reader looks for in any case and
// wherever they stand in a line.
inline constexpr std::string_view kHeadingClosingWords[] = {"fingerprint", "is", "as", "follows:"};

// In front of each fingerprint line, and of the digest line.
inline constexpr std::string_view kIndent = "    ";
inline constexpr std::size_t kCharactersPerLine = 16;

// The digest line starts with the indent, then this label and one space.
inline constexpr std::string_view kDigestLabel = "MD5Check:";

// The closing line: kClosingLead, the licence page's address, kClosingTail.
// The address is the vendor's documentation site (a build setting) followed
// by kLicensePagePath.
inline constexpr std::string_view kClosingLead = "Please visit ";
inline constexpr std::string_view kLicensePagePath =
    "/doc/latest/en/html/installation/license.html";
inline constexpr std::string_view kClosingTail = " to apply for and set up your license.\n";

constexpr bool EndsWithClosingWords() {
  std::string_view rest = kHeading;
  for (auto word = std::end(kHeadingClosingWords); word != std::begin(kHeadingClosingWords);) {
    --word;
    if (!rest.ends_with(*word)) {
      return false;
    }
    rest.remove_suffix(word->size());
    if (word != std::begin(kHeadingClosingWords)) {
      if (!rest.ends_with(' ')) {
        return false;
      }
      rest.remove_suffix(1);
    }
  }
  return true;
}
static_assert(EndsWithClosingWords(), "the heading must end with its closing words");

}  // namespace report_text
