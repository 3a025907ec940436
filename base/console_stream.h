// The standard streams as the buffer of a std::ostream, for the program that
// writes with iostreams (fingerprint-inspect): every byte still goes through
// WriteStandardOutput or WriteStandardError (console.h), the one place that
// writes the standard streams, so both programs get the same line ends and
// the same console writing on Windows.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>

class ConsoleStreamBuffer final : public std::streambuf {
 public:
  using Write = bool (*)(std::string_view text);

  // Writes with `write` (WriteStandardOutput or WriteStandardError).
  explicit ConsoleStreamBuffer(Write write) : write_(write) {}
  ConsoleStreamBuffer(const ConsoleStreamBuffer&) = delete;
  ConsoleStreamBuffer& operator=(const ConsoleStreamBuffer&) = delete;
  // What is still held is written.
  ~ConsoleStreamBuffer() override;

 protected:
  // Text is held until the stream is flushed (std::unitbuf does it after
  // every output) or enough has come; then it is written up to the last
  // whole UTF-8 sequence, so a console is never given half a letter. After a
  // failed write everything fails, so the stream goes bad and stays so.
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Writes what is held; without `all`, only up to its last whole UTF-8
  // sequence.
  bool Flush(bool all);

  Write write_;
  std::string held_;
  bool failed_ = false;
};
