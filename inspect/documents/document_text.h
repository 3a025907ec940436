// What a document held as text, as the document readers give it back: the
// text in UTF-8, its lines in reading order, and the problems that name
// what of the document was not read. The readers take a document's bytes in
// memory (bounded by the mail room's limit for a document) and the file's
// work budget, which every reader of what the file holds shares.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class DocumentUnread {
  kUndecodable,  // not the format it claims to be, or broken where the text is
  kEncrypted,    // encrypted with a password that is not empty
  kTooLarge,     // over a limit of the format, or the file's work budget
  kNotRead,      // a kind of document whose text is not read (named)
};

struct DocumentProblem {
  DocumentUnread reason;
  std::string detail;  // what was not read: a part's name, a page, the words of the fault

  bool operator==(const DocumentProblem&) const = default;
};

struct DocumentText {
  // The text, in UTF-8, each paragraph, cell, line of a page or slide's
  // text on a line of its own, ended by '\n'.
  std::string text;
  std::vector<DocumentProblem> problems;
};

// The most bytes of text one document gives (DocumentLines' bound).
inline constexpr std::size_t kMostDocumentText = std::size_t{64} << 20;

// Appends text to a DocumentText's lines, at most `most` bytes of it: past
// that, the rest is dropped and a problem says so once.
class DocumentLines {
 public:
  explicit DocumentLines(DocumentText& into, std::size_t most) : into_(into), most_(most) {}
  // Text in UTF-8 within the current line.
  void Append(std::string_view utf8);
  // Ends the current line, unless it is empty.
  void EndLine();
  bool full() const { return full_; }

 private:
  DocumentText& into_;
  std::size_t most_;
  bool full_ = false;
};
