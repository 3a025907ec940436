// The content transfer encodings of MIME bodies (RFC 2045, section 6),
// decoded a line at a time so that a part is never held encoded, with the
// file line each decoded line came from.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inspect/mail/kept.h"

// base64 through OpenSSL's EVP decoder, fed in pieces of any size. Line ends
// and other whitespace between the characters are skipped; padding ends the
// data. A character outside the base64 alphabet ('-' included, which the EVP
// decoder alone would take for a silent end) or data after the padding is an
// error. Data that stops two or three characters into a group of four has
// lost its padding (mail programs that write none, or a cut one): it is
// padded, as Python's email and Thunderbird read it. One character alone in
// a last group holds no byte, and is an error.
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
  bool ended_ = false;     // the padding has come
  std::size_t group_ = 0;  // characters of the group of four being read, padding included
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

enum class TransferEncoding { kIdentity, kQuotedPrintable, kBase64 };

// A Content-Transfer-Encoding value, in any case, blanks and comments
// around it ("base64 (comment)", RFC 2045 and 822): 7bit,
// 8bit, binary and none are the identity; an unknown one reads as the
// identity too, so that its text is not lost.
TransferEncoding TransferEncodingNamed(std::string_view value);
// Whether the value names the identity itself (7bit, 8bit, binary, none):
// the body is then the file's own lines.
bool IsIdentityEncoding(std::string_view value);

// One part's body decoded as its lines come, with the map back to file
// lines. A value: a fresh one begins the next part, keeping the storage.
// The base64 decoder is the caller's, Reset at the start of each base64
// part (it holds an OpenSSL context, made once).
class BodyDecoder {
 public:
  enum class Result { kGoing, kTooLarge, kBadBase64 };

  BodyDecoder() = default;
  explicit BodyDecoder(TransferEncoding encoding) : encoding_(encoding) {}

  // A line of the body, or a piece of a long one (`starts`: its start,
  // `ends`: its end is in it), on file line `file_line`. `largest`: the most
  // decoded bytes the part may have.
  Result Line(std::string_view text, bool starts, bool ends, std::size_t file_line,
              std::size_t largest, Base64Decoder& base64);
  // The body has ended: false when its base64 was cut short.
  bool Final(Base64Decoder& base64);

  TransferEncoding encoding() const { return encoding_; }
  const std::string& decoded() const { return *decoded_; }
  // The first `bytes` decoded bytes, which end just after a line end,
  // dropped with the file lines of their lines: they were handed on as a
  // piece of a body too long to hold whole, and the body goes on.
  void DropFront(std::size_t bytes);
  // The decoded bytes, taken out (their storage with them).
  std::string TakeDecoded() { return std::move(*decoded_); }
  // line_files()[i]: the file line of line i of decoded(), for the
  // encodings that keep lines (identity and quoted-printable).
  std::span<const std::size_t> line_files() const { return *line_files_; }
  // The file line of the body's first line, or `otherwise` when the body
  // had none.
  std::size_t first_line_or(std::size_t otherwise) const {
    return started_ ? first_line_ : otherwise;
  }

 private:
  void PendingLineEnd(std::size_t file_line) {
    if (line_end_pending_) {
      decoded_->push_back('\n');
      line_files_->push_back(file_line);
      line_end_pending_ = false;
    }
  }

  TransferEncoding encoding_ = TransferEncoding::kIdentity;
  Kept<std::string> decoded_;
  Kept<std::vector<std::size_t>> line_files_;
  bool line_end_pending_ = false;
  bool started_ = false;  // a body line has been seen
  std::size_t first_line_ = 0;
  Kept<std::string> line_;  // a quoted-printable line that comes in pieces
};
