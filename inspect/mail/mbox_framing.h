// The framing of an mbox: a "From " line at the start of a line begins each
// mail, and a body line that would read as one was written quoted. mboxo
// quotes "From " as ">From " and leaves ">From " as it is; mboxrd quotes
// every run of '>' before "From " with one '>' more. Undoing one '>' reads
// both: the lines mboxo leaves alike are alike in either reading.
#pragma once

#include <string_view>

// The line before and after each mail of an MMDF mailbox: four ^A.
inline constexpr std::string_view kMmdfSeparator = "\x01\x01\x01\x01";

// Whether `line` (without its line end) may begin a mail in an mbox: the
// first line of a file that then goes on with header fields.
inline bool IsMboxSeparator(std::string_view line) {
  return line.starts_with("From ");
}

// Whether `line` is the "From " line of an mbox writer: "From ", the
// sender, and the date in asctime's form ("Mon May  6 10:00:00 2024", a time
// zone before or after the year allowed). Mail programs that never quote a
// body's "From " lines leave them in mboxo: after the first mail, a mail
// begins only at such a line after an empty one, so that "From the desk
// of ..." in a body, or a quoted "From a@b Mon May  6 ... wrote:" in the
// middle of a paragraph, does not cut the mail.
bool IsMboxPostmark(std::string_view line);

// A line of an mbox's mail as the mail had it: ">From " and ">>From " lose
// one '>'; any other line is as it stands.
std::string_view MboxUnquoted(std::string_view line);
