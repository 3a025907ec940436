/*
 * Gathers a document's text piece by piece until one would overflow the bound.
 */
#include "inspect/documents/document_text.h"

void DocumentLines::Append(std::string_view utf8) {
  if (full_) {
    return;
  }
  // A piece that does not fit is dropped whole, never cut mid-character.
  if (into_.text.size() + utf8.size() > most_) {
    full_ = true;
    into_.problems.push_back({DocumentUnread::kTooLarge, "its text is longer than is read"});
    return;
  }
  into_.text.append(utf8);
}

void DocumentLines::EndLine() {
  if (!full_ && !into_.text.empty() && into_.text.back() != '\n') {
    into_.text.push_back('\n');
  }
}
