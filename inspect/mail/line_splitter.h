// A mail file cut into lines as its bytes come, in chunks of any size. Lines
// end in LF or CR LF. A line longer than kLinePiece is passed on in pieces:
// only a line's start can make it a boundary, a "From " line or a header
// field, so no more than a piece of it is ever held.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "inspect/mail/kept.h"

// `line` without the CR of a CR LF.
inline std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

// What the lines are handed to.
class LineConsumer {
 public:
  // The start of a line, without its line end: all of it when `whole`.
  virtual void LineStart(std::string_view start, bool whole) = 0;
  // A further piece of the line begun last; `last` when the line ends in it.
  virtual void LineRest(std::string_view piece, bool last) = 0;

 protected:
  ~LineConsumer() = default;
};

// A value: a fresh one begins another file, keeping the held line's storage.
class LineSplitter {
 public:
  static constexpr std::size_t kLinePiece = std::size_t{64} << 10;

  void Feed(std::string_view bytes, LineConsumer& consumer);
  // The end of the file: its last line, if it has no line end.
  void End(LineConsumer& consumer);

  // The file line (counted from 1) of the line being handed on; 0 before
  // the first.
  std::size_t line_number() const { return line_number_; }

 private:
  void Carry(std::string_view bytes, LineConsumer& consumer);
  // A whole line, or the last piece of one.
  void Deliver(std::string_view line, bool starts, LineConsumer& consumer) {
    if (starts) {
      ++line_number_;
      consumer.LineStart(line, true);
    } else {
      consumer.LineRest(line, true);
    }
  }

  Kept<std::string> carry_;     // the start of a line whose end has not come
  bool carry_started_ = false;  // part of carry_'s line was passed on already
  std::size_t line_number_ = 0;
};
