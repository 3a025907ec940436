// Unicode forms the vendor tool meets in what licensees send: UTF-8, with or
// without a byte-order mark, and UTF-16 as Windows PowerShell's ">" saves it.
// Conversions between charsets are in charset.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The byte-order mark a text starts with: UTF-8's, or UTF-16's in either
// byte order.
enum class ByteOrderMark { kNone, kUtf8, kUtf16Le, kUtf16Be };

constexpr ByteOrderMark ByteOrderMarkOf(std::string_view bytes) {
  if (bytes.starts_with(kUtf8ByteOrderMark)) {
    return ByteOrderMark::kUtf8;
  }
  if (bytes.starts_with("\xFF\xFE")) {
    return ByteOrderMark::kUtf16Le;
  }
  if (bytes.starts_with("\xFE\xFF")) {
    return ByteOrderMark::kUtf16Be;
  }
  return ByteOrderMark::kNone;
}

// How many bytes the mark takes.
constexpr std::size_t SizeOf(ByteOrderMark mark) {
  return mark == ByteOrderMark::kNone ? 0 : mark == ByteOrderMark::kUtf8 ? 3 : 2;
}

// `text` without a leading UTF-8 byte-order mark.
std::string_view WithoutUtf8ByteOrderMark(std::string_view text);

// The text as UTF-8 without byte-order mark: a text that starts with a UTF-16
// byte-order mark is converted from UTF-16, a UTF-8 one is dropped, and any
// other text is returned as it is.
std::string FromByteOrderMarked(std::string_view bytes);
