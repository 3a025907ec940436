// The content transfer encodings of MIME bodies (RFC 2045, section 6),
// decoded a line at a time so that a part is never held encoded.
#pragma once

#include <memory>
#include <string>
#include <string_view>

// base64 through OpenSSL's EVP decoder, fed in pieces of any size. Line ends
// and other whitespace between the characters are skipped; padding ends the
// data. A character outside the base64 alphabet ('-' included, which the EVP
// decoder alone would take for a silent end), data after the padding, or data
// that stops in the middle of a group of four is an error.
class Base64Decoder {
 public:
  Base64Decoder();
  ~Base64Decoder();
  Base64Decoder(const Base64Decoder&) = delete;
  Base64Decoder& operator=(const Base64Decoder&) = delete;

  // Starts over, forgetting an error.
  void Reset();
  // Appends the bytes `encoded` completes to `out`. Returns false on an error,
  // and from then on until Reset.
  bool Update(std::string_view encoded, std::string& out);
  // Ends the data. Returns false if it was cut short or an error came before.
  bool Final(std::string& out);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool failed_ = false;
  bool ended_ = false;  // the padding has come
};

// The byte written as two hexadecimal digits (either case) at `at` in `text`,
// as quoted-printable's =XX, RFC 2047's Q words and RFC 2231's %XX have it;
// -1 when there are not two such digits there.
int HexByteAt(std::string_view text, std::size_t at);

// Appends one line of a quoted-printable body, given without its line end,
// decoded to `out`: =XX becomes its byte (either case), an '=' that starts no
// such pair stays as it is (RFC 2045 6.7, note 2), whitespace at the end of
// the line is dropped (it was added on the way). Returns whether the line
// ends in a soft line break, so that no line end follows it.
bool AppendQuotedPrintableLine(std::string_view line, std::string& out);
