// What every document fuzz target checks of the text a reader gave: it
// traps when the text is not UTF-8, is longer than a document may give, or
// a problem names nothing.
#pragma once

#include "inspect/documents/document_text.h"
#include "inspect/text/charset.h"

inline void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

inline void CheckDocumentText(const DocumentText& text) {
  Require(IsUtf8(text.text));
  Require(text.text.size() <= kMostDocumentText);
  for (const DocumentProblem& problem : text.problems) {
    Require(!problem.detail.empty());
  }
}
