// The text of Word 97-2003's binary documents (.doc, [MS-DOC]), which are
// compound files, and what kind of document a compound file holds.
#pragma once

#include <string_view>

#include "inspect/documents/document_text.h"
#include "inspect/outlook/cfb.h"
#include "inspect/text/work_budget.h"

enum class CompoundDocument { kNone, kWord, kExcel, kPowerPoint, kOutlookItem, kOther };

// What a compound file holds, by the streams in its root: "WordDocument"
// (Word), "Workbook" or "Book" (Excel), "PowerPoint Document", the
// properties or "__substg1.0_" streams of an Outlook item (.msg); kOther for
// any other, kNone when the file did not read.
CompoundDocument CompoundDocumentOf(const CompoundFile& file);

// The text of a Word 97-2003 document: its main text, then its footnotes,
// headers, comments, endnotes and text boxes, a paragraph, a table cell or a
// line a line, fields shown by their results. Every byte of the streams read
// is spent from `budget`; an encrypted document, one older than Word 97 and
// a broken one are named in the problems.
DocumentText ReadWordText(std::string_view bytes, WorkBudget& budget);
