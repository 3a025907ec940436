/*
 * Checks the conversion of text to UTF-8, from the name of a charset to the bytes written.
 * CharsetNamed turns a label into a Charset, and AppendAsUtf8 converts a whole text under it,
 * unless a byte-order mark at the start says otherwise. A text that comes in pieces takes another
 * path: CharsetOfStart settles the charset from the first piece, AppendInCharset converts later
 * ones with it, and Utf16Stream joins UTF-16 units that a cut has split. The Append functions add
 * to the string they are given, so the cases begin with a fresh one.
 */
#include "inspect/text/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A name is matched as a whole, not by its start: "utf-8x" is kOther although "utf8" and "UTF-8"
// are known. For code pages the number decides, since cp437 and cp1250 keep ASCII in their lower
// half while cp500 and cp273 do not.
TEST(Charset, NamesAndAliasesInAnyCase) {
  const struct {
    const char* name;
    Charset charset;
  } cases[] = {
      {"UTF-8", Charset::kUtf8},
      {"utf8", Charset::kUtf8},
      {"\"utf-8\"", Charset::kUtf8},
      {"", Charset::kAscii},  // RFC 2045 5.2: the default
      {"us-ascii", Charset::kAscii},
      {"ANSI_X3.4-1968", Charset::kAscii},
      {"ISO-8859-1", Charset::kLatin1},
      {"latin1", Charset::kLatin1},
      {"iso_8859-1", Charset::kLatin1},
      {"ISO_8859-1:1987", Charset::kLatin1},
      {"Windows-1252", Charset::kWindows1252},
      {"cp1252", Charset::kWindows1252},
      {"utf-16", Charset::kUtf16},
      {"UCS-2", Charset::kUtf16},
      {"unicode", Charset::kUtf16},
      {"UTF-16LE", Charset::kUtf16Le},
      {"utf-16be", Charset::kUtf16Be},
      {"UTF-32", Charset::kAsciiIncompatible},
      {"utf-32le", Charset::kAsciiIncompatible},
      {"cp500", Charset::kAsciiIncompatible},
      {"EBCDIC-CP-US", Charset::kAsciiIncompatible},
      {"cp273", Charset::kAsciiIncompatible},
      {"IBM-1141", Charset::kAsciiIncompatible},
      {"ibm01047", Charset::kAsciiIncompatible},
      {"cp437", Charset::kOther},   // DOS: ASCII below 80
      {"cp1250", Charset::kOther},  // Windows: ASCII below 80
      {"iso-8859-2", Charset::kOther},
      {"koi8-r", Charset::kOther},
      {"UTF-7", Charset::kUtf7},
      {"utf-8x", Charset::kOther},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(CharsetNamed(test.name), test.charset);
  }
}

// Each length of UTF-8 is tried at its first and last code point, where a wrong comparison would
// show. 0x7FF still fits two bytes: its upper five bits give DF and its lower six give BF. 0x800
// is the first to need three.
TEST(Charset, AppendUtf8AtTheEdgesOfEachLength) {
  const struct {
    char32_t code_point;
    // Compared as a C string, which ends at the first zero byte, so U+0000 cannot be a row of this
    // table.
    const char* utf8;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xA0, "\xC2\xA0"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},  // a surrogate is no character: U+FFFD
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode
  };
  for (const auto& test : cases) {
    std::string out;
    AppendUtf8(out, test.code_point);
    // Without the cast the code point could not be streamed: C++20 deletes the operator that would
    // print a char32_t to a narrow stream.
    EXPECT_EQ(out, test.utf8) << std::hex << static_cast<unsigned>(test.code_point);
  }
}

// windows-1252 from 80 to 9F after the Unicode consortium's CP1252.TXT; the
// five bytes it leaves undefined as the WHATWG Encoding Standard reads them.
TEST(Charset, Windows1252HighControlsRange) {
  // Indexed by the byte less 0x80: byte 0x93 is entry 19, the left quotation mark U+201C. The
  // undefined bytes 81, 8D, 8F, 90 and 9D stand for themselves.
  const char32_t expected[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  // The counter is an unsigned int so that the failure message prints it as a hexadecimal number;
  // an unsigned char would be printed as a character.
  for (unsigned byte = 0x80; byte <= 0x9F; ++byte) {
    EXPECT_EQ(CodePointOfWindows1252(static_cast<unsigned char>(byte)), expected[byte - 0x80])
        << std::hex << byte;
  }
  // Outside 80 to 9F a byte is its own code point. A0 is the first byte past the table, and FF the
  // last there is.
  EXPECT_EQ(CodePointOfWindows1252(0x41), U'A');
  EXPECT_EQ(CodePointOfWindows1252(0xA0), 0xA0u);
  EXPECT_EQ(CodePointOfWindows1252(0xFF), 0xFFu);
}

struct ConversionCase {
  const char* note;
  // A std::string, because UTF-16 text holds zero bytes. Those rows pass the length as well:
  // without it "A\0\xE9\0" would end after the A. Some literals are written in two parts because a
  // hexadecimal escape takes in all the hex digits that follow, so "\xD8" directly before a B
  // would be read as one escape.
  std::string bytes;
  Charset charset;
  std::string utf8;
};

// In the UTF-7 rows each base64 character gives six bits and each sixteen bits make a UTF-16 unit.
// "ImIDkQ" is 36 bits: the units 2262 and 0391, then four zero bits of padding. "AGF" is 18 bits:
// the unit 0061, then the bits 01, which are not zero and so add a U+FFFD. "2D3eAA" gives D83D and
// DE00, the two halves of U+1F600.
const ConversionCase kConversions[] = {
    {"windows-1252: no-break space, euro, quotes", "a\xA0\x80 \x93q\x94", Charset::kWindows1252,
     "a\xC2\xA0\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
    {"windows-1252: an undefined byte is kept as its C1 control", "\x81\x9D", Charset::kWindows1252,
     "\xC2\x81\xC2\x9D"},
    {"latin1: every byte is its code point, 80-9F included", "\xE9\x80\xA0", Charset::kLatin1,
     "\xC3\xA9\xC2\x80\xC2\xA0"},
    {"UTF-8 passes", "\xC3\xA9\xE2\x82\xAC", Charset::kUtf8, "\xC3\xA9\xE2\x82\xAC"},
    {"UTF-8: its byte-order mark goes", "\xEF\xBB\xBFok", Charset::kUtf8, "ok"},
    {"US-ASCII holding well-formed UTF-8 passes", "\xC2\xA0x", Charset::kAscii, "\xC2\xA0x"},
    {"US-ASCII holding other bytes is windows-1252", "a\xA0\x80", Charset::kAscii,
     "a\xC2\xA0\xE2\x82\xAC"},
    {"US-ASCII: an overlong form is not UTF-8", "\xC0\xAF", Charset::kAscii, "\xC3\x80\xC2\xAF"},
    {"US-ASCII: an encoded surrogate is not UTF-8", "\xED\xA0\x80", Charset::kAscii,
     "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    {"another charset passes as it is", "za\xBF\xF3\xB3\xE6", Charset::kOther,
     "za\xBF\xF3\xB3\xE6"},
    {"an ASCII-incompatible one gives nothing", "\xC1\xC2", Charset::kAsciiIncompatible, ""},
    // UTF-7: the examples of RFC 2152, and its edges.
    {"UTF-7: a shifted run ended by '-'", "Hi Mom -+Jjo--!", Charset::kUtf7,
     "Hi Mom -\xE2\x98\xBA-!"},
    {"UTF-7: a run ended by a character outside base64", "A+ImIDkQ.", Charset::kUtf7,
     "A\xE2\x89\xA2\xCE\x91."},
    {"UTF-7: three units in one run", "+ZeVnLIqe-", Charset::kUtf7,
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"UTF-7: \"+-\" is '+'", "1 +- 1", Charset::kUtf7, "1 + 1"},
    {"UTF-7: a surrogate pair (U+1F600)", "+2D3eAA-", Charset::kUtf7, "\xF0\x9F\x98\x80"},
    {"UTF-7: a high surrogate at the end of its run", "+2D0-x", Charset::kUtf7, "\xEF\xBF\xBDx"},
    {"UTF-7: bits left over that are not zero", "+AGF-", Charset::kUtf7, "a\xEF\xBF\xBD"},
    {"UTF-7: a '+' at the end", "a+", Charset::kUtf7, "a"},
    {"UTF-7: a byte over 7F", "\xE9t\xE9", Charset::kUtf7, "\xEF\xBF\xBDt\xEF\xBF\xBD"},
    {"UTF-7: line ends and indents stay", "a\r\n    b+AKAAoA-c\n", Charset::kUtf7,
     "a\r\n    b\xC2\xA0\xC2\xA0"
     "c\n"},
    {"UTF-16LE", std::string("A\0\xE9\0", 4), Charset::kUtf16Le, "A\xC3\xA9"},
    {"UTF-16BE", std::string("\0A\0\xE9", 4), Charset::kUtf16Be, "A\xC3\xA9"},
    {"UTF-16LE: a surrogate pair (U+1F600)", std::string("\x3D\xD8\x00\xDE", 4), Charset::kUtf16Le,
     "\xF0\x9F\x98\x80"},
    {"UTF-16BE: a surrogate pair (U+1F600)", std::string("\xD8\x3D\xDE\x00", 4), Charset::kUtf16Be,
     "\xF0\x9F\x98\x80"},
    {"UTF-16: a high surrogate at the end", std::string("A\0\x3D\xD8", 4), Charset::kUtf16Le,
     "A\xEF\xBF\xBD"},
    {"UTF-16: a high surrogate before no low one",
     std::string("\x3D\xD8"
                 "B\0",
                 4),
     Charset::kUtf16Le,
     "\xEF\xBF\xBD"
     "B"},
    {"UTF-16: a lone low surrogate",
     std::string("\x00\xDE"
                 "C\0",
                 4),
     Charset::kUtf16Le,
     "\xEF\xBF\xBD"
     "C"},
    {"UTF-16: two high surrogates, then a low one", std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6),
     Charset::kUtf16Le, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    {"UTF-16: an odd last byte is dropped", std::string("A\0B", 3), Charset::kUtf16Le, "A"},
    {"UTF-16 with a little-endian mark",
     std::string("\xFF\xFE"
                 "A\0",
                 4),
     Charset::kUtf16, "A"},
    {"UTF-16 with a big-endian mark", std::string("\xFE\xFF\0A", 4), Charset::kUtf16, "A"},
    {"UTF-16 without a mark, ASCII text in little-endian order", std::string("H\0i\0", 4),
     Charset::kUtf16, "Hi"},
    {"UTF-16 without a mark and nothing to tell: big-endian (RFC 2781)", std::string("\x4E\x2D", 2),
     Charset::kUtf16, "\xE4\xB8\xAD"},
    {"a mark decides over the label: UTF-16LE labelled windows-1252",
     std::string("\xFF\xFE"
                 "A\0\xA0\0",
                 6),
     Charset::kWindows1252, "A\xC2\xA0"},
    {"a mark decides over the label: UTF-16LE without charset",
     std::string("\xFF\xFE"
                 "A\0",
                 4),
     Charset::kAscii, "A"},
    {"a mark decides over the label: UTF-16BE labelled UTF-16LE", std::string("\xFE\xFF\0A", 4),
     Charset::kUtf16Le, "A"},
};

TEST(Charset, AppendsAsUtf8) {
  for (const ConversionCase& test : kConversions) {
    SCOPED_TRACE(test.note);
    // Text already in the string has to survive, so it starts with a character that must still be
    // there afterwards. For the ASCII-incompatible row it is all that remains.
    std::string out = ">";
    AppendAsUtf8(out, test.bytes, test.charset);
    EXPECT_EQ(out, ">" + test.utf8);
  }
}

// Quotes around the name are ignored here as they are for "utf-8", and a name that merely begins
// with "utf-7" does not count as UTF-7.
TEST(Charset, Utf7IsNamed) {
  EXPECT_EQ(CharsetNamed("\"unicode-1-1-utf-7\""), Charset::kUtf7);
  EXPECT_EQ(CharsetNamed("utf-7-imap"), Charset::kOther);  // IMAP's folder names, not mail text
}

// This differs from AppendAsUtf8, which lets a leading mark override even a label that gives the
// byte order. Here the flag alone decides: false reads little-endian, true big-endian.
TEST(Charset, Utf8FromUtf16TakesNoMark) {
  // The byte order is given, so FF FE is the character U+FEFF (or U+FFFE).
  EXPECT_EQ(Utf8FromUtf16(std::string("\xFF\xFE"
                                      "A\0",
                                      4),
                          false),
            "\xEF\xBB\xBF"
            "A");
  EXPECT_EQ(Utf8FromUtf16(std::string("\0A\xD8\x3D\xDE\x00", 6), true), "A\xF0\x9F\x98\x80");
}

// UTF-16 read as its bytes come gives what it gives read at once, wherever
// the bytes are cut: within a unit, or between a surrogate pair's halves.
TEST(Charset, Utf16StreamReadsBytesCutAnywhere) {
  struct Case {
    const char* note;
    std::string bytes;
    bool big_endian;
  };
  // The '=' characters are the byte 3D, the low byte of the high surrogate D83D. The first row is
  // 13 bytes long, so its final x is half a unit and must vanish however the bytes are cut.
  const Case cases[] = {
      {"a pair, a lone high surrogate, an odd byte at the end",
       std::string("A\0=\xD8\0\xDE"
                   "B\0=\xD8"
                   "C\0x",
                   13),
       false},
      {"big-endian, a pair last", std::string("\0A\xD8\x3D\xDE\x00", 6), true},
      {"a high surrogate last", std::string("\0A\xD8\x3D", 4), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string whole = Utf8FromUtf16(c.bytes, c.big_endian);
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      // Two cuts make three pieces, and equal cuts make the middle one empty. In the first row,
      // cuts at 3 and 5 split both halves of the pair: 3D ends the first piece, D8 00 is the
      // second, and DE begins the third.
      for (std::size_t second = cut; second <= c.bytes.size(); ++second) {
        Utf16Stream stream(c.big_endian);
        std::string out;
        stream.Append(out, std::string_view(c.bytes).substr(0, cut));
        stream.Append(out, std::string_view(c.bytes).substr(cut, second - cut));
        stream.Append(out, std::string_view(c.bytes).substr(second));
        // A high surrogate at the end of a piece may still get its low half from the next one, so
        // Append cannot replace it yet. End tells the stream that nothing follows, which settles
        // the last row's D83D.
        stream.End(out);
        EXPECT_EQ(out, whole) << cut << " " << second;
      }
    }
  }
}

// The charset a text read in pieces is read in after its first: what its
// start decided, a mark or UTF-16's guessed order.
TEST(Charset, CharsetOfStartIsWhatTheStartDecides) {
  EXPECT_EQ(CharsetOfStart("\xFF\xFEx", Charset::kLatin1), Charset::kUtf16Le);
  EXPECT_EQ(CharsetOfStart("\xEF\xBB\xBFx", Charset::kWindows1252), Charset::kUtf8);
  // Without a mark, the place of the zero bytes tells the order: ASCII text has them first in
  // big-endian units and second in little-endian ones.
  EXPECT_EQ(CharsetOfStart(std::string("\0a\0b", 4), Charset::kUtf16), Charset::kUtf16Be);
  EXPECT_EQ(CharsetOfStart(std::string("a\0b\0", 4), Charset::kUtf16), Charset::kUtf16Le);
  EXPECT_EQ(CharsetOfStart("abc", Charset::kLatin1), Charset::kLatin1);
  // A later piece keeps it, whatever it starts with.
  std::string out;
  // Had the mark been looked for again, these two bytes would have disappeared. As Latin-1 they
  // are U+00FF and U+00FE, each two bytes in UTF-8.
  AppendInCharset(out, "\xFF\xFE", Charset::kLatin1);
  EXPECT_EQ(out, "\xC3\xBF\xC3\xBE");
}

}  // namespace
