// Texts in the charsets mail programs write, turned into UTF-8: the one place
// where bytes of a named charset become the text the report parser reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/unicode.h"  // AppendUtf8, Utf8SequenceLength

enum class Charset {
  kUtf8,
  kAscii,
  kLatin1,
  kWindows1252,
  kUtf16,  // byte order from the byte-order mark, else guessed (see AppendAsUtf8)
  kUtf16Le,
  kUtf16Be,
  kUtf7,               // RFC 2152: UTF-16 in a modified base64 between '+' and '-'
  kAsciiIncompatible,  // known, but not readable as ASCII (UTF-32, EBCDIC): nothing can be read
  kOther,              // any other name: read as ASCII-compatible bytes, passed through
};

// The charset a MIME charset name (RFC 2046, 2978) stands for, its aliases
// included; names are compared without regard to case. An empty name is
// kAscii, the MIME default.
Charset CharsetNamed(std::string_view name);

// UTF-16 in the given byte order, without byte-order mark, to UTF-8. A lone
// surrogate becomes U+FFFD and a trailing odd byte is dropped.
std::string Utf8FromUtf16(std::string_view bytes, bool big_endian);

// UTF-16 in one byte order to UTF-8 as its bytes come, in chunks cut
// anywhere: an odd byte, or a high surrogate whose low one may come next,
// is held for the next chunk. At the end, as Utf8FromUtf16 reads them. A
// value: a fresh one starts another text.
class Utf16Stream {
 public:
  explicit Utf16Stream(bool big_endian = false) : big_endian_(big_endian) {}
  void Append(std::string& out, std::string_view bytes);
  void End(std::string& out);

 private:
  bool big_endian_;
  std::string held_;    // at most three bytes
  std::string joined_;  // held_ and the chunk after it
};

// Whether `bytes` is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view bytes);

// The Unicode code point of a windows-1252 byte. The five bytes the code page
// leaves undefined (81, 8D, 8F, 90, 9D) map to the C1 control of the same
// value, as browsers do, so that no byte is lost.
char32_t CodePointOfWindows1252(unsigned char byte);

// UTF-7 (RFC 2152) to UTF-8: "+" starts base64 of UTF-16 (big-endian, no
// padding), which ends at '-' (dropped) or at any character outside the
// base64 alphabet (kept); "+-" is '+'. A lone surrogate, a byte over 7F and
// bits that are left over and not zero become U+FFFD.
void AppendUtf7(std::string& out, std::string_view bytes);

// Appends `bytes`, written in `charset`, as UTF-8. A byte-order mark at the
// start decides over the charset's name, as in browsers: mail programs label
// attachments loosely, and a mark is never the start of real text in another
// charset. UTF-16 without a mark is big-endian (RFC 2781) unless its first
// units read as little-endian ASCII. UTF-8, US-ASCII and kOther bytes are
// passed through as they are; kAsciiIncompatible appends nothing.
void AppendAsUtf8(std::string& out, std::string_view bytes, Charset charset);

// Appends `bytes` in `charset` as UTF-8, as AppendAsUtf8 does but with no
// byte-order mark looked for: a piece of a text after its first, whose
// charset CharsetOfStart gave.
void AppendInCharset(std::string& out, std::string_view bytes, Charset charset);

// The charset AppendAsUtf8 reads a text that starts with `bytes` in: its
// byte-order mark's, UTF-16's byte order as guessed, else `charset`. A text
// read in pieces is read in this one after its first, which alone carries
// the mark.
Charset CharsetOfStart(std::string_view bytes, Charset charset);
