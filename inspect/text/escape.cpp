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

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    const std::size_t length = byte >= 0x80 ? Utf8SequenceLength(text, at) : 0;
    // U+0080 to U+009F are C2 80 to C2 9F: some terminals take U+009B as CSI.
    const bool c1_control =
        length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    if (length > 1 && !c1_control) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    const std::size_t escaped = c1_control ? 2 : 1;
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
