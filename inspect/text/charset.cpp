#include "inspect/text/charset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "inspect/text/encoding.h"

namespace {

struct Alias {
  std::string_view name;  // lower case
  Charset charset;
};

// Names from the IANA charset registry and the labels browsers accept.
constexpr Alias kAliases[] = {
    {"utf-8", Charset::kUtf8},
    {"utf8", Charset::kUtf8},
    {"unicode-1-1-utf-8", Charset::kUtf8},
    {"x-unicode20utf8", Charset::kUtf8},
    {"us-ascii", Charset::kAscii},
    {"ascii", Charset::kAscii},
    {"us", Charset::kAscii},
    {"ansi_x3.4-1968", Charset::kAscii},
    {"ansi_x3.4-1986", Charset::kAscii},
    {"iso646-us", Charset::kAscii},
    {"iso_646.irv:1991", Charset::kAscii},
    {"iso-ir-6", Charset::kAscii},
    {"cp367", Charset::kAscii},
    {"ibm367", Charset::kAscii},
    {"csascii", Charset::kAscii},
    {"iso-8859-1", Charset::kLatin1},
    {"iso8859-1", Charset::kLatin1},
    {"iso88591", Charset::kLatin1},
    {"iso_8859-1", Charset::kLatin1},
    {"iso_8859-1:1987", Charset::kLatin1},
    {"8859_1", Charset::kLatin1},
    {"latin1", Charset::kLatin1},
    {"latin-1", Charset::kLatin1},
    {"l1", Charset::kLatin1},
    {"iso-ir-100", Charset::kLatin1},
    {"ibm819", Charset::kLatin1},
    {"cp819", Charset::kLatin1},
    {"csisolatin1", Charset::kLatin1},
    {"windows-1252", Charset::kWindows1252},
    {"cp1252", Charset::kWindows1252},
    {"cp-1252", Charset::kWindows1252},
    {"x-cp1252", Charset::kWindows1252},
    {"win-1252", Charset::kWindows1252},
    {"ms-ansi", Charset::kWindows1252},
    {"utf-16", Charset::kUtf16},
    {"utf16", Charset::kUtf16},
    {"ucs-2", Charset::kUtf16},
    {"ucs2", Charset::kUtf16},
    {"unicode", Charset::kUtf16},
    {"csunicode", Charset::kUtf16},
    {"iso-10646-ucs-2", Charset::kUtf16},
    {"utf-16le", Charset::kUtf16Le},
    {"utf16le", Charset::kUtf16Le},
    {"x-utf-16le", Charset::kUtf16Le},
    {"unicodelittleunmarked", Charset::kUtf16Le},
    {"utf-16be", Charset::kUtf16Be},
    {"utf16be", Charset::kUtf16Be},
    {"x-utf-16be", Charset::kUtf16Be},
    {"unicodefffe", Charset::kUtf16Be},
    {"unicodebigunmarked", Charset::kUtf16Be},
    {"utf-7", Charset::kUtf7},
    {"utf7", Charset::kUtf7},
    {"unicode-1-1-utf-7", Charset::kUtf7},
    {"csunicode11utf7", Charset::kUtf7},
    {"x-unicode20utf7", Charset::kUtf7},
    {"cp037", Charset::kAsciiIncompatible},
    {"ibm037", Charset::kAsciiIncompatible},
    {"cp500", Charset::kAsciiIncompatible},
    {"ibm500", Charset::kAsciiIncompatible},
    {"cp875", Charset::kAsciiIncompatible},
    {"ibm875", Charset::kAsciiIncompatible},
    {"cp1026", Charset::kAsciiIncompatible},
    {"ibm1026", Charset::kAsciiIncompatible},
    {"cp1047", Charset::kAsciiIncompatible},
    {"ibm1047", Charset::kAsciiIncompatible},
    {"cp1140", Charset::kAsciiIncompatible},
    {"ibm01140", Charset::kAsciiIncompatible},
};

// The 32 characters of windows-1252 at 80 to 9F (the Unicode consortium's
// mapping table); 0 where the code page defines none.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

std::string LowerTrimmed(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '"')) {
    name.remove_prefix(1);
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '"')) {
    name.remove_suffix(1);
  }
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii::ToLower);
  return lower;
}

// UTF-16 without a mark: text that is mostly ASCII has its zero bytes in the
// high half of each unit, so where the zeros are tells the order.
bool LooksBigEndian(std::string_view bytes) {
  std::size_t zero_first = 0;
  std::size_t zero_second = 0;
  for (std::size_t i = 0; i + 1 < bytes.size() && i < 256; i += 2) {
    zero_first += bytes[i] == '\0' ? 1 : 0;
    zero_second += bytes[i + 1] == '\0' ? 1 : 0;
  }
  return zero_first >= zero_second;
}

// IBM's EBCDIC code pages by number, as "cpNNN", "ibmNNN", "ibm-NNN" or
// "ibm0NNNN" name them: letters and digits lie elsewhere than in ASCII.
bool IsEbcdicCodePage(std::string_view name) {
  constexpr unsigned kPages[] = {37,   273,  277,  278,  280,  284,  285,  290,  297,  420,  423,
                                 424,  500,  870,  871,  875,  880,  905,  918,  1025, 1026, 1047,
                                 1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147, 1148, 1149};
  for (const std::string_view prefix : {"cp", "ibm-", "ibm"}) {
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  if (name.empty() || name.size() > 5) {
    return false;
  }
  unsigned page = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') {
      return false;
    }
    page = page * 10 + static_cast<unsigned>(c - '0');
  }
  for (const unsigned known : kPages) {
    if (page == known) {
      return true;
    }
  }
  return false;
}

}  // namespace

Charset CharsetNamed(std::string_view name) {
  const std::string lower = LowerTrimmed(name);
  if (lower.empty()) {
    return Charset::kAscii;
  }
  for (const Alias& alias : kAliases) {
    if (alias.name == lower) {
      return alias.charset;
    }
  }
  if (lower.starts_with("utf-32") || lower.starts_with("utf32") || lower.starts_with("ucs-4") ||
      lower.starts_with("ucs4") || lower.find("ebcdic") != std::string::npos ||
      IsEbcdicCodePage(lower)) {
    return Charset::kAsciiIncompatible;
  }
  return Charset::kOther;
}

namespace {

// Appends the UTF-16 of `bytes` as UTF-8 and returns how many bytes were
// read: all but a trailing odd byte, and, when `more` may follow, a high
// surrogate in the last unit (its low one may be the next).
std::size_t AppendUtf16Units(std::string& out, std::string_view bytes, bool big_endian, bool more) {
  const auto unit_at = [&](std::size_t i) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (char32_t{first} << 8 | second) : (char32_t{second} << 8 | first);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 3 < bytes.size()) {
        const char32_t low = unit_at(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          i += 2;
          continue;
        }
      } else if (more) {
        return i;
      }
    }
    AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD there
  }
  return i;
}

void AppendUtf16(std::string& out, std::string_view bytes, bool big_endian) {
  AppendUtf16Units(out, bytes, big_endian, false);
}

void AppendSingleByte(std::string& out, std::string_view bytes, bool windows1252) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      AppendUtf8(out, windows1252 ? CodePointOfWindows1252(byte) : char32_t{byte});
    }
  }
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  return c == '+' ? 62 : c == '/' ? 63 : -1;
}

}  // namespace

void AppendUtf7(std::string& out, std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char c = bytes[at++];
    if (c != '+') {
      AppendUtf8(out, static_cast<unsigned char>(c) < 0x80 ? char32_t(c) : char32_t{0xFFFD});
      continue;
    }
    if (at < bytes.size() && bytes[at] == '-') {
      out.push_back('+');
      ++at;
      continue;
    }
    // The shifted run: 16-bit units from the bits of base64 characters.
    std::uint32_t bits = 0;
    std::size_t count = 0;
    char32_t high = 0;  // a high surrogate waiting for its low one
    for (; at < bytes.size(); ++at) {
      const int value = Base64Value(bytes[at]);
      if (value < 0) {
        break;
      }
      bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0x3FFFFF;
      count += 6;
      if (count < 16) {
        continue;
      }
      count -= 16;
      const auto unit = static_cast<char32_t>((bits >> count) & 0xFFFF);
      if (high != 0) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
          high = 0;
          continue;
        }
        AppendUtf8(out, 0xFFFD);
        high = 0;
      }
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high = unit;
      } else {
        AppendUtf8(out, unit);  // a lone low surrogate becomes U+FFFD there
      }
    }
    if (high != 0 || (bits & ((std::uint32_t{1} << count) - 1)) != 0) {
      AppendUtf8(out, 0xFFFD);
    }
    if (at < bytes.size() && bytes[at] == '-') {
      ++at;
    }
  }
}

std::string Utf8FromUtf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size() / 2);
  AppendUtf16(out, bytes, big_endian);
  return out;
}

void Utf16Stream::Append(std::string& out, std::string_view bytes) {
  if (!held_.empty()) {
    joined_.assign(held_).append(bytes);
    bytes = joined_;
  }
  const std::size_t read = AppendUtf16Units(out, bytes, big_endian_, true);
  held_.assign(bytes.substr(read));
}

void Utf16Stream::End(std::string& out) {
  AppendUtf16(out, held_, big_endian_);
  held_.clear();
}

bool IsUtf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // ASCII, the most of nearly every text, eight bytes at a time.
    if (bytes.size() - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + at, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        at += 8;
        continue;
      }
    }
    const std::size_t length = Utf8SequenceLength(bytes, at);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

char32_t CodePointOfWindows1252(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F && kWindows1252High[byte - 0x80] != 0) {
    return kWindows1252High[byte - 0x80];
  }
  return byte;
}

Charset CharsetOfStart(std::string_view bytes, Charset charset) {
  // A mark decides the charset, whatever the text was said to be in.
  switch (ByteOrderMarkOf(bytes)) {
    case ByteOrderMark::kUtf8:
      return Charset::kUtf8;
    case ByteOrderMark::kUtf16Le:
      return Charset::kUtf16Le;
    case ByteOrderMark::kUtf16Be:
      return Charset::kUtf16Be;
    case ByteOrderMark::kNone:
      break;
  }
  if (charset == Charset::kUtf16) {
    return LooksBigEndian(bytes) ? Charset::kUtf16Be : Charset::kUtf16Le;
  }
  return charset;
}

void AppendAsUtf8(std::string& out, std::string_view bytes, Charset charset) {
  charset = CharsetOfStart(bytes, charset);
  AppendInCharset(out, bytes.substr(SizeOf(ByteOrderMarkOf(bytes))), charset);
}

void AppendInCharset(std::string& out, std::string_view bytes, Charset charset) {
  switch (charset) {
    case Charset::kUtf16:
      AppendUtf16(out, bytes, LooksBigEndian(bytes));
      return;
    case Charset::kUtf16Le:
      AppendUtf16(out, bytes, false);
      return;
    case Charset::kUtf16Be:
      AppendUtf16(out, bytes, true);
      return;
    case Charset::kUtf7:
      AppendUtf7(out, bytes);
      return;
    case Charset::kLatin1:
      AppendSingleByte(out, bytes, false);
      return;
    case Charset::kWindows1252:
      AppendSingleByte(out, bytes, true);
      return;
    case Charset::kAscii:
      // Mail programs label 8-bit text US-ASCII, or not at all, when they
      // write the user's code page; browsers read such text as
      // windows-1252, and so do we unless it is well-formed UTF-8.
      if (IsUtf8(bytes)) {
        out.append(bytes);
      } else {
        AppendSingleByte(out, bytes, true);
      }
      return;
    case Charset::kAsciiIncompatible:
      return;
    case Charset::kUtf8:
    case Charset::kOther:
      out.append(bytes);
      return;
  }
}
