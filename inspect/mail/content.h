// A part's content as the text reports are looked for in, in one place: its
// bytes after the transfer encoding turned from their charset into UTF-8,
// every line end into LF, and text/html into the text a mail program shows
// (html_text.h), with the file line each line of the text starts on.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/mail/kept.h"
#include "inspect/text/charset.h"

// Where a text in `charset` (CharsetOfStart's: UTF-16 with its byte order)
// may be cut so that its piece ends with a line: just past its last line end
// (a 16-bit one in UTF-16, at an even offset), 0 when it has none. Every
// other charset the room reads keeps LF a byte of its own, UTF-7 included,
// which ends its base64 at any line end.
std::size_t PieceEnd(std::string_view bytes, Charset charset);

// A value: a fresh one keeps the storage. Text and lines are valid until
// the next Make.
class ContentText {
 public:
  // `bytes` in `charset` (one ASCII can read); `line_files[i]`: the file line
  // of line i of `bytes`. Where that map is not exact (empty, or the charset
  // changed what a line end is, as UTF-16 does), every line gets
  // `fallback_line`. `first`: the bytes start the text, so a byte-order mark
  // there decides the charset; a later piece of a text handed on in pieces
  // (PieceEnd) is read in the charset its first piece had (CharsetOfStart).
  void Make(std::string_view bytes, Charset charset, bool html,
            std::span<const std::size_t> line_files, std::size_t fallback_line, bool first = true);

  std::string_view text() const { return *text_; }
  std::span<const std::size_t> file_lines() const { return *file_lines_; }

 private:
  Kept<std::string> utf8_;
  Kept<std::string> text_;
  Kept<std::vector<std::size_t>> file_lines_;
};
