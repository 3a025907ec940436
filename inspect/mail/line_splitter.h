// A mail file cut into lines as its bytes come, in chunks of any size. Lines
// end in LF or CR LF, or, in a file whose first line ends so (old Mac mail
// programs), in a lone CR. A line longer than kLinePiece is passed on in pieces:
// only a line's start can make it a boundary, a "From " line or a header
// field, so no more than a piece of it is ever held.
#pragma once

#include <cstddef>
#include <cstring>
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

// A value: a fresh one begins another file, keeping the held line's storage.
//
// The lines go to a consumer, any class with
//   void LineStart(std::string_view start, bool whole);
//     the start of a line, without its line end: all of it when `whole`;
//   void LineRest(std::string_view piece, bool last);
//     a further piece of the line begun last; `last` when the line ends in it.
// It is a template parameter, not an interface, so that the reader's
// per-line step is inlined into the loop: a walk's small files are mostly
// lines.
class LineSplitter {
 public:
  static constexpr std::size_t kLinePiece = std::size_t{64} << 10;

  // The byte that ends lines: LF (the CR of a CR LF dropped), or CR for a
  // file of lone CRs. Set before the first line is fed.
  void SetLineEnd(char end) { end_ = end; }

  template <class Consumer>
  void Feed(std::string_view bytes, Consumer& consumer) {
    while (!bytes.empty()) {
      const void* found = std::memchr(bytes.data(), end_, bytes.size());
      if (found == nullptr) {
        Carry(bytes, consumer);
        return;
      }
      const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
      if (carry_->empty() && !carry_started_) {
        Deliver(Bare(bytes.substr(0, length), true), true, consumer);
      } else {
        Carry(bytes.substr(0, length), consumer);
        Deliver(Bare(*carry_, !carry_started_), !carry_started_, consumer);
        carry_->clear();
        carry_started_ = false;
      }
      bytes.remove_prefix(length + 1);
    }
  }

  // The end of the file: its last line, if it has no line end.
  template <class Consumer>
  void End(Consumer& consumer) {
    if (carry_started_ || !carry_->empty()) {
      Deliver(Bare(*carry_, !carry_started_), !carry_started_, consumer);
      carry_->clear();
      carry_started_ = false;
    }
  }

  // The file line (counted from 1) of the line being handed on; 0 before
  // the first.
  std::size_t line_number() const { return line_number_; }

 private:
  // Holds the start of a line whose end has not come yet; passes a long one
  // on in pieces, keeping at least its last byte (a CR before the LF).
  template <class Consumer>
  void Carry(std::string_view bytes, Consumer& consumer) {
    carry_->append(bytes);
    while (carry_->size() > kLinePiece) {
      const std::string_view piece = std::string_view(*carry_).substr(0, kLinePiece);
      if (carry_started_) {
        consumer.LineRest(piece, false);
      } else {
        ++line_number_;
        consumer.LineStart(piece, false);
      }
      carry_started_ = true;
      carry_->erase(0, kLinePiece);
    }
  }

  // A line without what is left of its line end: the CR of a CR LF, or in a
  // file of lone CRs the LF of one CR LF among them.
  std::string_view Bare(std::string_view line, bool starts) const {
    if (end_ == '\n') {
      return WithoutCr(line);
    }
    if (starts && !line.empty() && line.front() == '\n') {
      line.remove_prefix(1);
    }
    return line;
  }

  // A whole line, or the last piece of one.
  template <class Consumer>
  void Deliver(std::string_view line, bool starts, Consumer& consumer) {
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
  char end_ = '\n';
};
