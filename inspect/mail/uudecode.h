// uuencoded files in a text body ("begin 644 report.txt", the encoded lines,
// "end"), as old mail programs and people pasting `uuencode` output send
// them: decoded as the body's lines come, a file at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "inspect/mail/kept.h"

// The file name of a "begin" line ("begin", three or four octal digits of
// mode, the name), or empty when `line` is none.
std::string_view UuBeginName(std::string_view line);

// Appends the bytes one encoded line holds to `out`: its first character
// gives their count, each group of four characters after it three bytes
// (' ' and '`' both zero). Returns false for a line that is no encoded line:
// a character outside ' ' to '`', or fewer characters than its count needs.
bool AppendUudecodedLine(std::string_view line, std::string& out);

// The files in a body, decoded as its lines come. A value: a fresh one
// begins the next part, keeping the storage.
class UuFiles {
 public:
  // Whether the whole line `line` (file line `file_line`) belongs to a
  // uuencoded file: its "begin" line, an encoded line or its "end". Cheap
  // for any other line: one comparison.
  bool Line(std::string_view line, std::size_t file_line, std::size_t largest) {
    if (!inside_ && !line.starts_with("begin ")) {
      return false;
    }
    return Take(line, file_line, largest);
  }

  // The decoded files, one after another; empty when the body had none.
  std::string_view decoded() const { return *decoded_; }
  std::string_view first_name() const { return *name_; }
  std::size_t first_line() const { return first_line_; }
  bool too_large() const { return too_large_; }

 private:
  bool Take(std::string_view line, std::size_t file_line, std::size_t largest);

  bool inside_ = false;  // between a "begin" line and its "end"
  bool too_large_ = false;
  Kept<std::string> decoded_;
  Kept<std::string> name_;  // of the first file
  std::size_t first_line_ = 0;
};
