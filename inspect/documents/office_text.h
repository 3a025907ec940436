// The text of the documents that are zips of XML parts: OOXML's word
// processing, spreadsheet and presentation documents (ECMA-376) and
// OpenDocument's (ODF 1.2), read from bytes in memory.
#pragma once

#include <cstddef>
#include <string_view>

#include "inspect/documents/document_text.h"
#include "inspect/text/work_budget.h"

enum class ZipDocument {
  kNone,
  kWordprocessing,   // .docx and its macro and template forms
  kSpreadsheet,      // .xlsx
  kPresentation,     // .pptx
  kOdfText,          // .odt
  kOdfSpreadsheet,   // .ods
  kOdfPresentation,  // .odp
  kOdfOther,         // drawings, charts, formulas: their content.xml is read all the same
  kOoxmlOther,       // OOXML whose kind the first bytes do not show
};

// The largest part of a document that is inflated: one larger is named.
inline constexpr std::size_t kLargestZipPart = std::size_t{64} << 20;

// What the first bytes of a zip (its first few kilobytes) show it to be: an
// OpenDocument by its first entry, "mimetype", stored, whose bytes name its
// kind; OOXML by the names of its parts ("[Content_Types].xml", "_rels/",
// "word/", "xl/", "ppt/"). kNone for any other zip, or bytes that are none.
ZipDocument ZipDocumentOf(std::string_view start);

// What a file's name says it is, by its extension, as a hint where its
// bytes are not at hand.
ZipDocument ZipDocumentNamed(std::string_view filename);

// The text of an OOXML or OpenDocument file: a word processing document's
// paragraphs (then its headers, footers, footnotes and endnotes), a
// spreadsheet's cells that hold text, sheet by sheet, a presentation's
// paragraphs, slide by slide; each a line. Every byte inflated is spent
// from `budget`; a part larger than kLargestZipPart, an encrypted part, and
// a zip that is no such document are named in the problems.
DocumentText ReadZipDocumentText(std::string_view bytes, WorkBudget& budget);
