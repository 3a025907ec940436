/*
 * Turns the bytes of a string shown in a PDF font into glyphs, each with its UTF-8 text and its
 * width. PdfFont::Read takes a font dictionary once and fills the font's tables: code space ranges
 * for cutting bytes into codes, a code-to-text map from the ToUnicode CMap, a 256-entry table for
 * simple fonts, and widths by code range. Glyphs then uses only those tables, so the document is
 * not needed after Read. A code's text comes from ToUnicode first and from the simple font's table
 * second; a code found in neither still gives a glyph with a width, but with empty text.
 * Utf8FromPdfTextString stands apart and decodes text strings without any font.
 */
#include "inspect/documents/pdf_fonts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/unicode.h"
#include "inspect/documents/pdf_filters.h"
#include "inspect/text/charset.h"

namespace {

// Entries a ToUnicode CMap or a width array may make, at most: more than
// any font has glyphs.
constexpr std::size_t kMostMappings = 1 << 17;

using Encoding = std::array<char32_t, 256>;

// The table of a one-byte encoding whose character each byte names.
Encoding TableOf(char32_t (*code_point)(unsigned char)) {
  // In each table built here, index is the byte and value the code point, with 0 for a byte that
  // has no character; Glyphs adds no text for a 0.
  Encoding e{};
  for (std::size_t i = 0; i < 256; ++i) {
    e[i] = code_point(static_cast<unsigned char>(i));
  }
  return e;
}

// Latin-1 bytes equal their Unicode code points, so 0xE9 is U+00E9 with no lookup. It exists as a
// function because TableOf takes one.
char32_t Latin1CodePoint(unsigned char byte) {
  return byte;
}

Encoding Latin1() {
  return TableOf(Latin1CodePoint);
}

// The upper half of Mac OS Roman (ISO 32000-1 D.2, MacRomanEncoding).
constexpr std::array<char32_t, 128> kMacRomanHigh = {
    0xC4,   0xC5,   0xC7,   0xC9,   0xD1,   0xD6,  0xDC,   0xE1,   0xE0,   0xE2,   0xE4,   0xE3,
    0xE5,   0xE7,   0xE9,   0xE8,   0xEA,   0xEB,  0xED,   0xEC,   0xEE,   0xEF,   0xF1,   0xF3,
    0xF2,   0xF4,   0xF6,   0xF5,   0xFA,   0xF9,  0xFB,   0xFC,   0x2020, 0xB0,   0xA2,   0xA3,
    0xA7,   0x2022, 0xB6,   0xDF,   0xAE,   0xA9,  0x2122, 0xB4,   0xA8,   0x2260, 0xC6,   0xD8,
    0x221E, 0xB1,   0x2264, 0x2265, 0xA5,   0xB5,  0x2202, 0x2211, 0x220F, 0x3C0,  0x222B, 0xAA,
    0xBA,   0x3A9,  0xE6,   0xF8,   0xBF,   0xA1,  0xAC,   0x221A, 0x192,  0x2248, 0x2206, 0xAB,
    0xBB,   0x2026, 0xA0,   0xC0,   0xC3,   0xD5,  0x152,  0x153,  0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0xF7,   0x25CA, 0xFF,   0x178, 0x2044, 0xA4,   0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0xB7,   0x201A, 0x201E, 0x2030, 0xC2,  0xCA,   0xC1,   0xCB,   0xC8,   0xCD,   0xCE,
    0xCF,   0xCC,   0xD3,   0xD4,   0xF8FF, 0xD2,  0xDA,   0xDB,   0xD9,   0x131,  0x2C6,  0x2DC,
    0xAF,   0x2D8,  0x2D9,  0x2DA,  0xB8,   0x2DD, 0x2DB,  0x2C7};

// The lower half is kept from Latin-1, and the 128 upper entries are then all replaced: byte 0x80
// takes kMacRomanHigh[0], which is U+00C4, and byte 0xFF takes the last entry, U+02C7.
Encoding MacRoman() {
  Encoding e = Latin1();
  for (std::size_t i = 0; i < 128; ++i) {
    e[128 + i] = kMacRomanHigh[i];
  }
  return e;
}

// Adobe's StandardEncoding (D.2): ASCII but for the two quotes, and an
// upper half of its own; the codes it leaves empty are nothing.
Encoding Standard() {
  // Latin-1 supplies the ASCII half. The upper half must be zeroed before kHigh is applied, or
  // codes that kHigh does not list, such as 0xB0, would keep their Latin-1 character.
  Encoding e = Latin1();
  e[0x27] = 0x2019;
  e[0x60] = 0x2018;
  for (std::size_t i = 128; i < 256; ++i) {
    e[i] = 0;
  }
  // Pairs of a code and its character. Entries with code 0 only fill out the declared length, and
  // the loop below passes over them.
  constexpr std::array<std::pair<unsigned char, char32_t>, 63> kHigh = {{
      {0xA1, 0xA1},   {0xA2, 0xA2},   {0xA3, 0xA3},   {0xA4, 0x2044}, {0xA5, 0xA5},
      {0xA6, 0x192},  {0xA7, 0xA7},   {0xA8, 0xA4},   {0xA9, 0x27},   {0xAA, 0x201C},
      {0xAB, 0xAB},   {0xAC, 0x2039}, {0xAD, 0x203A}, {0xAE, 0xFB01}, {0xAF, 0xFB02},
      {0xB1, 0x2013}, {0xB2, 0x2020}, {0xB3, 0x2021}, {0xB4, 0xB7},   {0xB6, 0xB6},
      {0xB7, 0x2022}, {0xB8, 0x201A}, {0xB9, 0x201E}, {0xBA, 0x201D}, {0xBB, 0xBB},
      {0xBC, 0x2026}, {0xBD, 0x2030}, {0xBF, 0xBF},   {0xC1, 0x60},   {0xC2, 0xB4},
      {0xC3, 0x2C6},  {0xC4, 0x2DC},  {0xC5, 0xAF},   {0xC6, 0x2D8},  {0xC7, 0x2D9},
      {0xC8, 0xA8},   {0xCA, 0x2DA},  {0xCB, 0xB8},   {0xCD, 0x2DD},  {0xCE, 0x2DB},
      {0xCF, 0x2C7},  {0xD0, 0x2014}, {0xE1, 0xC6},   {0xE3, 0xAA},   {0xE8, 0x141},
      {0xE9, 0xD8},   {0xEA, 0x152},  {0xEB, 0xBA},   {0xF1, 0xE6},   {0xF5, 0x131},
      {0xF8, 0x142},  {0xF9, 0xF8},   {0xFA, 0x153},  {0xFB, 0xDF},   {0x00, 0},
      {0x00, 0},      {0x00, 0},      {0x00, 0},      {0x00, 0},      {0x00, 0},
      {0x00, 0},      {0x00, 0},      {0x00, 0},
  }};
  for (const auto& [code, point] : kHigh) {
    if (code != 0) {
      e[code] = point;
    }
  }
  return e;
}

// PDFDocEncoding (D.2): Latin-1 but for accents at 18-1F and typography
// at 80-A0. Also the encoding of a text string without a byte-order mark.
char32_t PdfDocCodePoint(unsigned char byte) {
  // Both tables are indexed by the distance from the start of their range, so their lengths must
  // match the ranges tested below: 8 entries for 0x18 to 0x1F and 33 for 0x80 to 0xA0. Byte 0xA0
  // takes index 32, U+20AC; byte 0x9F takes index 31, a 0 for no character.
  constexpr std::array<char32_t, 8> kLow = {0x2D8, 0x2C7, 0x2C6, 0x2D9, 0x2DD, 0x2DB, 0x2DA, 0x2DC};
  constexpr std::array<char32_t, 33> kHigh = {
      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x192,  0x2044, 0x2039, 0x203A, 0x2212,
      0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x141,
      0x152,  0x160,  0x178,  0x17D,  0x131,  0x142,  0x153,  0x161,  0x17E,  0,      0x20AC};
  if (byte >= 0x18 && byte <= 0x1F) {
    return kLow[byte - 0x18];
  }
  if (byte >= 0x80 && byte <= 0xA0) {
    return kHigh[byte - 0x80];
  }
  return byte;
}

// Glyph names of Adobe's Glyph List for ASCII and Latin-1, and those of
// the standard encodings' other characters.
constexpr std::array<std::string_view, 95> kAsciiNames = {"space",       "exclam",
                                                          "quotedbl",    "numbersign",
                                                          "dollar",      "percent",
                                                          "ampersand",   "quotesingle",
                                                          "parenleft",   "parenright",
                                                          "asterisk",    "plus",
                                                          "comma",       "hyphen",
                                                          "period",      "slash",
                                                          "zero",        "one",
                                                          "two",         "three",
                                                          "four",        "five",
                                                          "six",         "seven",
                                                          "eight",       "nine",
                                                          "colon",       "semicolon",
                                                          "less",        "equal",
                                                          "greater",     "question",
                                                          "at",          "A",
                                                          "B",           "C",
                                                          "D",           "E",
                                                          "F",           "G",
                                                          "H",           "I",
                                                          "J",           "K",
                                                          "L",           "M",
                                                          "N",           "O",
                                                          "P",           "Q",
                                                          "R",           "S",
                                                          "T",           "U",
                                                          "V",           "W",
                                                          "X",           "Y",
                                                          "Z",           "bracketleft",
                                                          "backslash",   "bracketright",
                                                          "asciicircum", "underscore",
                                                          "grave",       "a",
                                                          "b",           "c",
                                                          "d",           "e",
                                                          "f",           "g",
                                                          "h",           "i",
                                                          "j",           "k",
                                                          "l",           "m",
                                                          "n",           "o",
                                                          "p",           "q",
                                                          "r",           "s",
                                                          "t",           "u",
                                                          "v",           "w",
                                                          "x",           "y",
                                                          "z",           "braceleft",
                                                          "bar",         "braceright",
                                                          "asciitilde"};
// Position carries the meaning: entry i names U+00A0 + i, so "Agrave" at index 32 is U+00C0.
// Adding, dropping or moving a name shifts the character of every name after it. The ASCII names
// above work the same way from U+0020, with "A" at index 33 giving U+0041.
constexpr std::array<std::string_view, 96> kLatin1Names = {"nbspace",
                                                           "exclamdown",
                                                           "cent",
                                                           "sterling",
                                                           "currency",
                                                           "yen",
                                                           "brokenbar",
                                                           "section",
                                                           "dieresis",
                                                           "copyright",
                                                           "ordfeminine",
                                                           "guillemotleft",
                                                           "logicalnot",
                                                           "sfthyphen",
                                                           "registered",
                                                           "macron",
                                                           "degree",
                                                           "plusminus",
                                                           "twosuperior",
                                                           "threesuperior",
                                                           "acute",
                                                           "mu",
                                                           "paragraph",
                                                           "periodcentered",
                                                           "cedilla",
                                                           "onesuperior",
                                                           "ordmasculine",
                                                           "guillemotright",
                                                           "onequarter",
                                                           "onehalf",
                                                           "threequarters",
                                                           "questiondown",
                                                           "Agrave",
                                                           "Aacute",
                                                           "Acircumflex",
                                                           "Atilde",
                                                           "Adieresis",
                                                           "Aring",
                                                           "AE",
                                                           "Ccedilla",
                                                           "Egrave",
                                                           "Eacute",
                                                           "Ecircumflex",
                                                           "Edieresis",
                                                           "Igrave",
                                                           "Iacute",
                                                           "Icircumflex",
                                                           "Idieresis",
                                                           "Eth",
                                                           "Ntilde",
                                                           "Ograve",
                                                           "Oacute",
                                                           "Ocircumflex",
                                                           "Otilde",
                                                           "Odieresis",
                                                           "multiply",
                                                           "Oslash",
                                                           "Ugrave",
                                                           "Uacute",
                                                           "Ucircumflex",
                                                           "Udieresis",
                                                           "Yacute",
                                                           "Thorn",
                                                           "germandbls",
                                                           "agrave",
                                                           "aacute",
                                                           "acircumflex",
                                                           "atilde",
                                                           "adieresis",
                                                           "aring",
                                                           "ae",
                                                           "ccedilla",
                                                           "egrave",
                                                           "eacute",
                                                           "ecircumflex",
                                                           "edieresis",
                                                           "igrave",
                                                           "iacute",
                                                           "icircumflex",
                                                           "idieresis",
                                                           "eth",
                                                           "ntilde",
                                                           "ograve",
                                                           "oacute",
                                                           "ocircumflex",
                                                           "otilde",
                                                           "odieresis",
                                                           "divide",
                                                           "oslash",
                                                           "ugrave",
                                                           "uacute",
                                                           "ucircumflex",
                                                           "udieresis",
                                                           "yacute",
                                                           "thorn",
                                                           "ydieresis"};
// Names whose characters lie outside the two runs above, or that are second names for characters
// within them. The list is searched from the top, after both runs, so the first match decides.
constexpr std::array<std::pair<std::string_view, char32_t>, 48> kOtherNames = {{
    {"quoteleft", 0x2018},
    {"quoteright", 0x2019},
    {"quotedblleft", 0x201C},
    {"quotedblright", 0x201D},
    {"quotesinglbase", 0x201A},
    {"quotedblbase", 0x201E},
    {"guilsinglleft", 0x2039},
    {"guilsinglright", 0x203A},
    {"endash", 0x2013},
    {"emdash", 0x2014},
    {"bullet", 0x2022},
    {"dagger", 0x2020},
    {"daggerdbl", 0x2021},
    {"ellipsis", 0x2026},
    {"perthousand", 0x2030},
    {"trademark", 0x2122},
    {"fi", 0xFB01},
    {"fl", 0xFB02},
    {"florin", 0x192},
    {"fraction", 0x2044},
    {"minus", 0x2212},
    {"Euro", 0x20AC},
    {"OE", 0x152},
    {"oe", 0x153},
    {"Scaron", 0x160},
    {"scaron", 0x161},
    {"Zcaron", 0x17D},
    {"zcaron", 0x17E},
    {"Ydieresis", 0x178},
    {"Lslash", 0x141},
    {"lslash", 0x142},
    {"dotlessi", 0x131},
    {"circumflex", 0x2C6},
    {"tilde", 0x2DC},
    {"breve", 0x2D8},
    {"dotaccent", 0x2D9},
    {"ring", 0x2DA},
    {"ogonek", 0x2DB},
    {"caron", 0x2C7},
    {"hungarumlaut", 0x2DD},
    {"space", 0x20},
    {"nonbreakingspace", 0xA0},
    {"hyphen", 0x2D},
    {"minus", 0x2212},
    {"mu", 0xB5},
    {"Delta", 0x2206},
    {"Omega", 0x3A9},
    {"pi", 0x3C0},
}};

// Reads one to six hexadecimal digits, either case, as a number: "20AC" gives 0x20AC. Six digits
// are 24 bits, so the value cannot overflow. An empty string, a longer one or any other character
// gives nullopt rather than a partial value.
std::optional<char32_t> HexCode(std::string_view digits) {
  if (digits.empty() || digits.size() > 6) {
    return std::nullopt;
  }
  char32_t value = 0;
  for (char c : digits) {
    const int d = PdfHexDigit(c);
    if (d < 0) {
      return std::nullopt;
    }
    value = value * 16 + static_cast<char32_t>(d);
  }
  return value;
}

// A glyph's Unicode character by its name: the names above, "uniXXXX" and
// "uXXXX[XX]"; a name with a suffix (".sc", "_alt") as its base.
char32_t CodePointOfGlyph(std::string_view name) {
  // The suffix is cut at the first dot, so "a.sc" is looked up as "a". A dot in first place is
  // left alone, since cutting there would leave an empty name; ".notdef" therefore stays whole,
  // matches nothing below and gives 0.
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  // The name tables are searched before the hexadecimal forms, so an ordinary name that begins
  // with "u", such as "uacute", is found here and never read as digits.
  for (std::size_t i = 0; i < kAsciiNames.size(); ++i) {
    if (kAsciiNames[i] == name) {
      return static_cast<char32_t>(0x20 + i);
    }
  }
  for (std::size_t i = 0; i < kLatin1Names.size(); ++i) {
    if (kLatin1Names[i] == name) {
      return static_cast<char32_t>(0xA0 + i);
    }
  }
  for (const auto& [known, point] : kOtherNames) {
    if (known == name) {
      return point;
    }
  }
  // This has to come before the "u" form: "uni0041" is also seven characters starting with "u",
  // but there its digits would be taken as "ni0041" and rejected. Digits that do not parse give 0,
  // the same as an unknown name.
  if (name.size() == 7 && name.substr(0, 3) == "uni") {
    return HexCode(name.substr(3)).value_or(0);
  }
  // Five to seven characters leave four to six digits after the "u", so "u1F600" gives U+1F600.
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
    return HexCode(name.substr(1)).value_or(0);
  }
  return 0;
}

// Reads up to four bytes as one number, first byte highest: 01 41 gives 0x0141, and no bytes give
// 0. Bytes past the fourth are ignored, and the length is lost, so callers that must tell 41 from
// 00 41 keep it separately. The cast to unsigned char matters: a negative char would be
// sign-extended and set all the higher bits.
std::uint32_t BigEndian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (char c : bytes.substr(0, 4)) {
    value = value << 8 | static_cast<unsigned char>(c);
  }
  return value;
}

// UTF-16 (big-endian) `units` with the last unit raised by `add`, as a
// bfrange's destination is for each code after its first.
std::string Utf8Plus(std::string units, std::uint32_t add) {
  // For a destination of 00 41 and an `add` of 2, the last unit becomes 00 43, "C". With a
  // surrogate pair only the low surrogate moves, which is how a range steps through characters
  // above U+FFFF. The mask keeps the sum within its 16 bits, so nothing carries into the unit
  // before.
  if (units.size() >= 2 && add > 0) {
    const std::size_t last = units.size() - 2;
    const std::uint32_t unit = (BigEndian(units.substr(last, 2)) + add) & 0xFFFF;
    units[last] = static_cast<char>(unit >> 8);
    units[last + 1] = static_cast<char>(unit & 0xFF);
  }
  // A destination of a single byte is no whole UTF-16 unit, so it is taken as a code point itself:
  // 41 with an `add` of 1 gives "B". The branch above needs two bytes, so `add` is applied only
  // once.
  if (units.size() == 1) {
    std::string out;
    AppendUtf8(out, static_cast<unsigned char>(units[0]) + add);
    return out;
  }
  return Utf8FromUtf16(units, true);
}

}  // namespace

// Picks the encoding by the leading mark and leaves the mark out of the result: FE FF means
// big-endian UTF-16, and EF BB BF means UTF-8, whose bytes are passed on as they are. Without
// either mark each byte is one PDFDocEncoding character.
std::string Utf8FromPdfTextString(std::string_view bytes) {
  if (bytes.starts_with("\xFE\xFF")) {
    return Utf8FromUtf16(bytes.substr(2), true);
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return std::string(bytes.substr(3));
  }
  std::string out;
  for (char c : bytes) {
    AppendUtf8(out, PdfDocCodePoint(static_cast<unsigned char>(c)));
  }
  return out;
}

// Builds the font in an order that matters: composite_ is settled first because it decides how
// encoding, code lengths and widths are read, and the encoding's code space ranges are read before
// ToUnicode's so that they can take precedence. Entries that are absent or of another kind leave
// the defaults in place; nothing here reports failure.
PdfFont PdfFont::Read(PdfDocument& document, const PdfObject& font) {
  PdfFont result;
  const PdfObject subtype = document.Get(font, "Subtype");
  result.composite_ = subtype.IsName("Type0");
  if (subtype.IsName("Type3")) {
    const PdfObject matrix = document.Get(font, "FontMatrix");
    // A Type 3 font gives its widths in its own glyph space, and the first number of FontMatrix
    // scales them to text space: with 0.01, a width of 50 becomes 0.5. The clamp keeps an extreme
    // matrix from inflating every width; WidthOf applies the scale, to default widths too.
    if (matrix.array && !matrix.array->empty() && (*matrix.array)[0].Is(PdfObject::Kind::kNumber)) {
      result.width_scale_ = std::clamp((*matrix.array)[0].number, -1.0, 1.0);
    }
  }
  if (result.composite_) {
    const PdfObject encoding = document.Get(font, "Encoding");
    if (encoding.Is(PdfObject::Kind::kStream)) {
      // An embedded CMap: only its code space ranges are taken, for the
      // lengths of its codes.
      result.ReadToUnicode(document, encoding);
      // ReadToUnicode fills both tables from whatever the CMap holds. Any text mappings taken from
      // the encoding are dropped here, so that only the font's own ToUnicode decides the text.
      result.to_unicode_.clear();
    }
  } else {
    result.ReadSimpleEncoding(document, font);
  }
  const PdfObject to_unicode = document.Get(font, "ToUnicode");
  if (to_unicode.Is(PdfObject::Kind::kStream)) {
    // The encoding's ranges are set aside because ReadToUnicode appends to code_spaces_, and the
    // two sets would otherwise mix. They are put back if there were any, since the encoding
    // defines how strings are cut into codes; ToUnicode's ranges serve only when the encoding gave
    // none.
    std::vector<CodeSpace> encoding_spaces = std::move(result.code_spaces_);
    result.code_spaces_.clear();
    result.ReadToUnicode(document, to_unicode);
    if (!encoding_spaces.empty()) {
      result.code_spaces_ = std::move(encoding_spaces);
    }
  }
  // A composite font with no ranges at all, for instance one whose encoding is a predefined name
  // and not a stream, is read as two-byte codes over the full range. A simple font gets no such
  // entry, so an empty list there makes Glyphs go byte by byte.
  if (result.composite_ && result.code_spaces_.empty()) {
    result.code_spaces_.push_back({2, 0, 0xFFFF});
  }
  result.ReadWidths(document, font);
  return result;
}

// Fills encoding_ in two layers: a whole base table first, then the single codes that Differences
// overrides. A missing or unrecognised base leaves Latin-1.
void PdfFont::ReadSimpleEncoding(PdfDocument& document, const PdfObject& font) {
  Encoding table = Latin1();
  const PdfObject encoding = document.Get(font, "Encoding");
  // Encoding may be a bare name, which is then itself the base, or a dictionary that names its
  // base in BaseEncoding.
  const PdfObject base =
      encoding.Is(PdfObject::Kind::kDictionary) ? document.Get(encoding, "BaseEncoding") : encoding;
  if (base.IsName("WinAnsiEncoding")) {
    table = TableOf(CodePointOfWindows1252);
  } else if (base.IsName("MacRomanEncoding")) {
    table = MacRoman();
  } else if (base.IsName("StandardEncoding")) {
    table = Standard();
  } else if (base.IsName("PDFDocEncoding")) {
    table = TableOf(PdfDocCodePoint);
  }
  const PdfObject differences = document.Get(encoding, "Differences");
  if (differences.array) {
    // Differences mixes numbers and names: a number sets the code, and each name after it takes
    // the next one. [39 /quotesingle 96 /grave /a] sets 39, 96 and 97. Starting at -1 ignores
    // names that come before any number, and the range test keeps a long run or a bad number from
    // writing outside the table.
    long long code = -1;
    for (const PdfObject& item : *differences.array) {
      if (const std::optional<long long> number = item.Integer()) {
        code = *number;
      } else if (item.Is(PdfObject::Kind::kName) && code >= 0 && code < 256) {
        // A glyph name that is not known gives 0 and still replaces the base character: the font
        // draws something else at this code, so the base's letter would be wrong text. The code
        // moves on all the same, which keeps the following names in step.
        const char32_t point = CodePointOfGlyph(item.text);
        table[static_cast<std::size_t>(code)] = point;
        ++code;
      }
    }
  }
  encoding_.assign(table.begin(), table.end());
}

// Runs through the CMap's tokens with a small state machine. A "begin..." keyword picks the
// section, other tokens collect in `operands`, and as soon as a section has its full set (two for
// codespace and bfchar, three for bfrange) the set is used and cleared. It adds to code_spaces_
// and to_unicode_ without emptying them first, so Read clears or saves them between its two calls.
void PdfFont::ReadToUnicode(PdfDocument& document, const PdfObject& cmap) {
  std::string why;
  bool too_large = false;
  const std::optional<std::string> bytes = document.StreamBytes(cmap, why, too_large);
  // A stream that cannot be had leaves the font without these mappings; the reason and the size
  // flag are not passed on.
  if (!bytes) {
    return;
  }
  PdfParser parser(*bytes);
  std::vector<PdfObject> operands;
  std::string section;
  std::size_t made = 0;
  // Stores one mapping under a key that holds the code's length above its 32-bit value, so the
  // one-byte code 41 (0x1_00000041) and the two-byte code 00 41 (0x2_00000041) stay apart. Glyphs
  // must build its key the same way. Codes over four bytes would not fit and are skipped, and a
  // code given twice keeps its last text. `made` counts every store, repeats included, so it
  // bounds the work as well as the map.
  auto map = [&](std::string_view code, std::string text) {
    if (code.empty() || code.size() > 4 || made >= kMostMappings) {
      return;
    }
    ++made;
    to_unicode_[std::uint64_t{code.size()} << 32 | BigEndian(code)] = std::move(text);
  };
  while (std::optional<PdfObject> token = parser.Next(false)) {
    if (!token->Is(PdfObject::Kind::kKeyword)) {
      // The cap matters outside the sections, where nothing consumes the operands and a long run
      // of tokens would otherwise pile up until the next keyword.
      if (operands.size() < 64) {
        operands.push_back(std::move(*token));
      }
      if (section == "codespace" && operands.size() == 2) {
        const std::string& low = operands[0].text;
        const std::string& high = operands[1].text;
        // The low and high codes must have the same length, one to four bytes. Since empty ones
        // are refused, each range kept here has a length of at least 1, and Glyphs relies on that
        // to move forward. The limit of 256 ranges bounds the search it makes for every code.
        if (!low.empty() && low.size() <= 4 && low.size() == high.size() &&
            code_spaces_.size() < 256) {
          code_spaces_.push_back({low.size(), BigEndian(low), BigEndian(high)});
        }
        operands.clear();
      } else if (section == "bfchar" && operands.size() == 2) {
        const PdfObject& to = operands[1];
        // A bfchar destination may be a glyph name instead of a UTF-16 string; the name is turned
        // into its character by the same lookup that Differences uses.
        map(operands[0].text, to.Is(PdfObject::Kind::kName)
                                  ? [&] {
                                      std::string s;
                                      AppendUtf8(s, CodePointOfGlyph(to.text));
                                      return s;
                                    }()
                                  : Utf8Plus(to.text, 0));
        operands.clear();
      } else if (section == "bfrange" && operands.size() == 3) {
        const std::string& low = operands[0].text;
        const std::string& high = operands[1].text;
        if (!low.empty() && low.size() == high.size() && low.size() <= 4) {
          const std::uint32_t first = BigEndian(low);
          const std::uint32_t last = BigEndian(high);
          // A range's codes differ in their last byte only.
          for (std::uint32_t code = first; code <= last && code - first < 256; ++code) {
            std::string key = low;
            // Writes the number back as bytes of the original length, since map takes its key
            // length from the string: 0x0141 in two bytes becomes 01 41, and leading zeros are
            // kept.
            for (std::size_t i = 0; i < key.size(); ++i) {
              key[i] = static_cast<char>((code >> (8 * (key.size() - 1 - i))) & 0xFF);
            }
            const PdfObject& to = operands[2];
            if (to.array) {
              // An array gives each code its own destination, in order and without any raising.
              // Codes beyond the end of the array stay unmapped.
              if (code - first < to.array->size()) {
                map(key, Utf8Plus((*to.array)[code - first].text, 0));
              }
            } else {
              map(key, Utf8Plus(to.text, code - first));
            }
            // For a range that ends at the highest 32-bit value, the increment would wrap to 0,
            // which still passes `code <= last`, and the loop would go on to map the codes from 0
            // upwards.
            if (code == 0xFFFFFFFF) {
              break;
            }
          }
        }
        operands.clear();
      }
      continue;
    }
    const std::string& word = token->text;
    if (word == "begincodespacerange") {
      section = "codespace";
    } else if (word == "beginbfchar") {
      section = "bfchar";
    } else if (word == "beginbfrange") {
      section = "bfrange";
    } else if (word.substr(0, 3) == "end") {
      section.clear();
    }
    // Each keyword drops what came before it. This discards the count in "2 beginbfchar", which
    // would otherwise be taken as the first code of the section and put all its pairs out of step.
    operands.clear();
  }
}

// Fills widths_, where each key is the first code of a range and its value holds the last code and
// the width, and sets the default for all other codes. Composite fonts keep both in the descendant
// font (W and DW), simple fonts in Widths and MissingWidth. The values are stored unscaled.
void PdfFont::ReadWidths(PdfDocument& document, const PdfObject& font) {
  const PdfObject base_font = document.Get(font, "BaseFont");
  // A standard font left unembedded has no widths in the file: Courier's
  // are all 600, the others' about 500.
  default_width_ = base_font.text.find("Courier") != std::string::npos ? 600 : 500;
  if (composite_) {
    const PdfObject descendants = document.Get(font, "DescendantFonts");
    if (!descendants.array || descendants.array->empty()) {
      return;
    }
    const PdfObject cid_font = document.Resolve((*descendants.array)[0]);
    // DW replaces the guess made from the font's name, with 1000 when it is absent. A composite
    // font without a descendant returned above and keeps the guess.
    default_width_ = document.Get(cid_font, "DW").Is(PdfObject::Kind::kNumber)
                         ? document.Get(cid_font, "DW").number
                         : 1000;
    const PdfObject w = document.Get(cid_font, "W");
    if (!w.array) {
      return;
    }
    const PdfArray& items = *w.array;
    // W mixes two forms, told apart by the second item. In [1 [500 600] 10 20 700], the code 1 and
    // a list give 500 to code 1 and 600 to code 2, using two items; then 10, 20 and 700 give 700
    // to the codes 10 to 20, using three. The step is therefore taken inside the loop.
    for (std::size_t i = 0; i + 1 < items.size() && widths_.size() < kMostMappings;) {
      const long long first = items[i].Integer().value_or(-1);
      const PdfObject next = document.Resolve(items[i + 1]);
      // Where a first code should stand there is something else, so it is no longer clear where
      // the next entry starts. Reading stops, and the widths found so far are kept.
      if (first < 0 || first > 0xFFFFFFFFLL) {
        return;
      }
      if (next.array) {
        const PdfArray& list = *next.array;
        for (std::size_t k = 0; k < list.size() && widths_.size() < kMostMappings; ++k) {
          const auto code = static_cast<std::uint32_t>(first + static_cast<long long>(k));
          widths_[code] = {code, list[k].number};
        }
        i += 2;
      } else if (i + 2 < items.size()) {
        const long long last = next.Integer().value_or(-1);
        // A range whose last code is below its first, or is not a number, is left out, but its
        // three items are still passed over so that the next entry is read from the right place.
        if (last >= first && last <= 0xFFFFFFFFLL) {
          widths_[static_cast<std::uint32_t>(first)] = {static_cast<std::uint32_t>(last),
                                                        items[i + 2].number};
        }
        i += 3;
      } else {
        return;
      }
    }
    return;
  }
  const PdfObject descriptor = document.Get(font, "FontDescriptor");
  if (document.Get(descriptor, "MissingWidth").Is(PdfObject::Kind::kNumber)) {
    default_width_ = document.Get(descriptor, "MissingWidth").number;
  }
  const long long first = document.Get(font, "FirstChar").Integer().value_or(0);
  const PdfObject widths = document.Get(font, "Widths");
  // Simple fonts have one-byte codes, so widths for codes past 255 are not stored: with FirstChar
  // 250, only the first six entries count. Each one becomes a range of a single code.
  if (widths.array && first >= 0 && first < 256) {
    for (std::size_t k = 0; k < widths.array->size() && first + static_cast<long long>(k) < 256;
         ++k) {
      const auto code = static_cast<std::uint32_t>(first + static_cast<long long>(k));
      const PdfObject width = document.Resolve((*widths.array)[k]);
      widths_[code] = {code, width.number};
    }
  }
}

// upper_bound finds the first range that starts after `code`, so the one before it is the nearest
// that starts at or below it. With ranges 1 to 1 and 10 to 20, code 15 steps back to the second
// and takes its width; code 5 steps back to the first, lies past its end and gets the default.
double PdfFont::WidthOf(std::uint32_t code) const {
  auto at = widths_.upper_bound(code);
  if (at != widths_.begin()) {
    --at;
    if (code <= at->second.high) {
      return at->second.width * width_scale_;
    }
  }
  return default_width_ * width_scale_;
}

// Cuts the string into codes and gives one glyph for each, in order. Every round consumes at least
// one byte, as ranges have a length of 1 or more and the last code is cut to the bytes that
// remain, so the loop ends on any input, a truncated string included.
std::vector<PdfGlyph> PdfFont::Glyphs(std::string_view bytes) const {
  std::vector<PdfGlyph> glyphs;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t length = 1;
    if (!code_spaces_.empty()) {
      // The shortest code space range the next bytes fall in; else as many
      // bytes as the first range's codes have (9.7.6.3).
      length = 0;
      // With a one-byte range 00 to 7F and a two-byte range 8100 to 9FFF, the byte 41 matches at
      // once as one byte, while 81 matches nothing alone and is tried again with the byte after
      // it. The test on bytes.size() keeps a try from reading past the end.
      for (std::size_t n = 1; n <= 4 && length == 0 && at + n <= bytes.size(); ++n) {
        const std::uint32_t code = BigEndian(bytes.substr(at, n));
        for (const CodeSpace& space : code_spaces_) {
          if (space.length == n && code >= space.low && code <= space.high) {
            length = n;
            break;
          }
        }
      }
      if (length == 0) {
        length = std::min(code_spaces_.front().length, bytes.size() - at);
      }
    }
    const std::string_view code_bytes = bytes.substr(at, length);
    at += length;
    const std::uint32_t code = BigEndian(code_bytes);
    PdfGlyph glyph;
    glyph.width = WidthOf(code);
    // PDF applies word spacing to the single-byte code 32 only, whatever character it shows; a
    // two-byte 00 20 does not count.
    glyph.word_space = length == 1 && code == 32;
    // `length` here equals the size of code_bytes, so this key matches the one ReadToUnicode
    // stored. A mapping to empty text counts as found, and the font's encoding is then not asked.
    if (const auto mapped = to_unicode_.find(std::uint64_t{length} << 32 | code);
        mapped != to_unicode_.end()) {
      glyph.text = mapped->second;
    } else if (!composite_ && length == 1) {
      // Only simple fonts fall back to their table; a composite font's code is not a character, so
      // without a mapping its text stays empty. With no table loaded, the byte stands for its own
      // code point.
      const char32_t point = encoding_.empty() ? code : encoding_[code & 0xFF];
      if (point != 0) {
        AppendUtf8(glyph.text, point);
      }
    }
    glyphs.push_back(std::move(glyph));
  }
  return glyphs;
}
