// A buffer whose storage outlives the values assigned to it.
//
// The mail room's readers keep what one file left behind in a state struct,
// and begin the next file by assigning that struct a fresh value (and so
// for a mail, or a part, within it): one assignment, so a field added later
// cannot be missed. A std::string or
// std::vector in such a struct would hand its storage over to the
// temporary on that assignment; wrapped in Kept, it takes the fresh value's
// contents (none) into the storage it has. A walk reads thousands of small
// files one after another with one reader, and allocates for the first.
#pragma once

#include <iterator>
#include <utility>

template <class Buffer>
class Kept {
 public:
  Kept() = default;
  Kept(const Kept&) = default;
  Kept(Kept&&) = default;
  ~Kept() = default;

  // The contents of `other`, in this buffer's storage.
  Kept& operator=(const Kept& other) {
    if (this != &other) {
      buffer_.assign(other.buffer_.begin(), other.buffer_.end());
    }
    return *this;
  }
  Kept& operator=(Kept&& other) {
    buffer_.clear();
    // A fresh value, nearly always: nothing to take.
    if (!other.buffer_.empty() && this != &other) {
      Take(other.buffer_);
    }
    return *this;
  }

  Buffer& operator*() { return buffer_; }
  const Buffer& operator*() const { return buffer_; }
  Buffer* operator->() { return &buffer_; }
  const Buffer* operator->() const { return &buffer_; }

 private:
  void Take(Buffer& other) {
    buffer_.insert(buffer_.end(), std::make_move_iterator(other.begin()),
                   std::make_move_iterator(other.end()));
  }

  Buffer buffer_;
};
