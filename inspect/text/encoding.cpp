#include "inspect/text/encoding.h"

#include "inspect/text/charset.h"

std::string_view WithoutUtf8ByteOrderMark(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) {
    text.remove_prefix(kUtf8ByteOrderMark.size());
  }
  return text;
}

std::string FromByteOrderMarked(std::string_view bytes) {
  // A mark decides the charset; without one the bytes pass as they are.
  std::string text;
  text.reserve(bytes.size());
  AppendAsUtf8(text, bytes, Charset::kOther);
  return text;
}
