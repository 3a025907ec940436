// The framing of an mbox: a "From " line at the start of a line begins each
// mail, and a body line that would read as one was written quoted. mboxo
// quotes "From " as ">From " and leaves ">From " as it is; mboxrd quotes
// every run of '>' before "From " with one '>' more. Undoing one '>' reads
// both: the lines mboxo leaves alike are alike in either reading.
#pragma once

#include <string_view>

// Whether `line` (without its line end) begins a mail in an mbox.
inline bool IsMboxSeparator(std::string_view line) {
  return line.starts_with("From ");
}

// A line of an mbox's mail as the mail had it: ">From " and ">>From " lose
// one '>'; any other line is as it stands.
std::string_view MboxUnquoted(std::string_view line);
