/*
 * Converts between UTF-8 and UTF-16 and finds where UTF-8 sequences begin and end. Reading goes
 * through SequenceLength, which checks the bytes, and then Decoded, which relies on that check.
 * Writing goes through AppendUtf8 except for lone surrogates, which Utf8FromWide encodes itself
 * because AppendUtf8 would replace them. WholeUtf8Prefix looks only for a cut-off end and does not
 * validate the text.
 */
#include "base/unicode.h"

namespace {

// The length of the UTF-8 sequence at `at`, or 0; with `surrogates`, the
// three bytes of a surrogate's value (ED A0 80 to ED BF BF) are one too.
std::size_t SequenceLength(std::string_view text, std::size_t at, bool surrogates) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  // Limits for the second byte only. After E0 it starts at A0 and after F0 at 90, since lower
  // values would be overlong; after ED it stops at 9F to keep out surrogates, and after F4 at 8F
  // to stay within U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED && !surrogates ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The subtraction cannot wrap as long as `at` is inside the text, which reading the lead byte
  // already requires.
  if (text.size() - at < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
      return 0;
    }
  }
  return length;
}

// The value of the sequence of `length` bytes at `at`, checked before.
char32_t Decoded(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) {
    return char32_t{static_cast<unsigned char>(text[at + i])};
  };
  if (length == 1) {
    return byte(0);
  }
  // The mask keeps the lead byte's value bits: for C3 A9, 0x7F >> 2 is 0x1F, which leaves 3, and
  // (3 << 6) | 0x29 gives U+00E9.
  char32_t value = byte(0) & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    value = (value << 6) | (byte(i) & 0x3F);
  }
  return value;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t code_point) {
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
    code_point = 0xFFFD;
  }
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  return SequenceLength(text, at, false);
}

std::size_t WholeUtf8Prefix(std::string_view text) {
  // The last lead byte among the last four; continuation bytes before it
  // belong to a sequence that ended.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) {
      continue;  // a continuation byte: its lead is further back
    }
    const std::size_t wanted = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    // For text ending in E2 82, `back` is 2 and `wanted` 3, so both bytes are held back; once AC
    // follows, `back` is 3 and nothing is.
    return byte >= 0xC0 && byte <= 0xF4 && wanted > back ? size - back : size;
  }
  return size;
}

std::string Utf8FromWide(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
      out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string WideFromUtf8(std::string_view text) {
  std::u16string out;
  // Enough room for any input: no sequence yields more units than it has bytes.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = SequenceLength(text, at, true);
    const char32_t value = length == 0 ? 0xFFFD : Decoded(text, at, length);
    // A bad byte advances by one only, so a valid sequence right after it is still read.
    at += length == 0 ? 1 : length;
    if (value >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(value));
    }
  }
  return out;
}
