#include "inspect/text/escape.h"

#include "inspect/text/charset.h"

namespace {

void AppendOctal(std::string& out, unsigned char byte) {
  out.push_back('\\');
  out.push_back(static_cast<char>('0' + ((byte >> 6) & 7)));
  out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
  out.push_back(static_cast<char>('0' + (byte & 7)));
}

// The letter of a control character's C escape, or 0 when it has none.
char EscapeLetter(unsigned char byte) {
  switch (byte) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    default:
      return 0;
  }
}

// Whether the valid UTF-8 sequence of `length` bytes at `at` is a control:
// U+0080 to U+009F (C2 80 to C2 9F: some terminals take U+009B as CSI), or a
// bidirectional embedding, override or isolate (E2 80 AA to E2 80 AE, E2 81
// A6 to E2 81 A9), which makes the rest of a line read in another order.
bool IsControl(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (length == 2) {
    return byte(0) == 0xC2 && byte(1) < 0xA0;
  }
  if (length == 3 && byte(0) == 0xE2) {
    return (byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) ||
           (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9);
  }
  return false;
}

}  // namespace

std::string EscapeForTerminal(std::string_view text, Backslash backslash) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\\' && backslash == Backslash::kEscaped) {
      out.append("\\\\");
      ++at;
      continue;
    }
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    const std::size_t length = byte >= 0x80 ? Utf8SequenceLength(text, at) : 0;
    const bool control = length > 1 && IsControl(text, at, length);
    if (length > 1 && !control) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    const std::size_t escaped = control ? length : 1;
    for (std::size_t i = 0; i < escaped; ++i) {
      const auto each = static_cast<unsigned char>(text[at + i]);
      if (const char letter = EscapeLetter(each)) {
        out.push_back('\\');
        out.push_back(letter);
      } else {
        AppendOctal(out, each);
      }
    }
    at += escaped;
  }
  return out;
}
