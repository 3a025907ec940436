// PDF's fonts as the text reader needs them (ISO 32000-1 9.5 to 9.10): a
// shown string's bytes split into character codes, each code's Unicode
// text and its width. Through the font's ToUnicode CMap first, else its
// encoding (the standard encodings and Differences named by glyph), else
// the bytes as Latin-1.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/documents/pdf_objects.h"

// A text string (7.9.2.2: UTF-16BE after its byte-order mark, UTF-8 after
// its own, else PDFDocEncoding) in UTF-8.
std::string Utf8FromPdfTextString(std::string_view bytes);

struct PdfGlyph {
  std::string text;         // UTF-8, empty when the code means nothing
  double width = 0;         // in text space units (1/1000 of the font size's em for most fonts)
  bool word_space = false;  // the single-byte code 32, which word spacing widens
};

class PdfFont {
 public:
  // The font of dictionary `font`; an absent or broken font reads its
  // bytes as Latin-1.
  static PdfFont Read(PdfDocument& document, const PdfObject& font);

  // The glyphs of a shown string's bytes.
  std::vector<PdfGlyph> Glyphs(std::string_view bytes) const;

 private:
  struct CodeSpace {
    std::size_t length;
    std::uint32_t low;
    std::uint32_t high;
  };
  struct WidthRange {
    std::uint32_t high;
    double width;
  };
  void ReadToUnicode(PdfDocument& document, const PdfObject& cmap);
  void ReadSimpleEncoding(PdfDocument& document, const PdfObject& font);
  void ReadWidths(PdfDocument& document, const PdfObject& font);
  double WidthOf(std::uint32_t code) const;

  bool composite_ = false;
  std::vector<CodeSpace> code_spaces_;
  // Codes of `length` bytes, keyed by length << 32 | code.
  std::map<std::uint64_t, std::string> to_unicode_;
  std::vector<char32_t> encoding_;              // 256 code points of a simple font
  std::map<std::uint32_t, WidthRange> widths_;  // by first code
  double default_width_ = 500;
  double width_scale_ = 1.0 / 1000;
};
