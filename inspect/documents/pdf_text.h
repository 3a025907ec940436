// The text of a PDF document (ISO 32000-1), as a licensee's "print to PDF"
// or a word processor's export holds a report typed into it: each page's
// text in the order it is drawn, a line for each baseline, read from the
// bytes in memory. Encrypted documents that open without a password (the
// standard security handler, RC4 and AES) are read; those that need one
// are named. Pictures are never decoded.
#pragma once

#include <string_view>

#include "inspect/documents/document_text.h"
#include "inspect/text/work_budget.h"

// Whether a file's first bytes are a PDF document's: "%PDF-" within its
// first 1024 bytes, as readers accept.
bool IsPdfStart(std::string_view start);

// The text of the PDF document `bytes`; every byte parsed, decrypted or
// inflated is spent from `budget`. A page that cannot be read is a problem
// naming the page ("page 3: ..."), and the other pages are read.
DocumentText ReadPdfText(std::string_view bytes, WorkBudget& budget);
