/*
 * Collects stream output in one string and hands it to a writer function in larger pieces. Single
 * characters and blocks both pass through xsputn, while sync and the destructor flush everything,
 * even an unfinished sequence. The first failed write drops the held text and makes later writes
 * fail.
 */
#include "base/console_stream.h"

#include "base/unicode.h"

namespace {

// Written out when this much is held, so a long result does not wait whole
// in memory.
constexpr std::size_t kHeldAtMost = std::size_t{64} << 10;

}  // namespace

ConsoleStreamBuffer::~ConsoleStreamBuffer() {
  Flush(true);
}

ConsoleStreamBuffer::int_type ConsoleStreamBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return failed_ ? traits_type::eof() : traits_type::not_eof(c);
  }
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize ConsoleStreamBuffer::xsputn(const char* text, std::streamsize count) {
  if (failed_) {
    return 0;
  }
  held_.append(text, static_cast<std::size_t>(count));
  if (held_.size() >= kHeldAtMost && !Flush(false)) {
    return 0;
  }
  return count;
}

int ConsoleStreamBuffer::sync() {
  return Flush(true) ? 0 : -1;
}

bool ConsoleStreamBuffer::Flush(bool all) {
  if (failed_) {
    return false;
  }
  // With 65536 bytes held and the last one C3, 65535 are written and C3 stays for the next call.
  const std::size_t whole = all ? held_.size() : WholeUtf8Prefix(held_);
  if (whole == 0) {
    return true;
  }
  if (!write_(std::string_view(held_).substr(0, whole))) {
    failed_ = true;
    held_.clear();
    return false;
  }
  held_.erase(0, whole);
  return true;
}
