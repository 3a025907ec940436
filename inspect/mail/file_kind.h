// What a file is, by its first lines: an Outlook item (it starts with a
// compound file's signature, as a .msg does, or TNEF's), an mbox (a "From "
// line, then header fields), a mail (RFC 5322 header fields, among them one
// every mail program writes, such as From, Date or Received), or else a
// plain text.
#pragma once

#include <cstddef>
#include <string_view>

#include "inspect/mail/mail_reader.h"

// Whether `bytes` start with the signature of an Outlook item: a compound
// file's (.msg) or TNEF's.
bool IsOutlookItem(std::string_view bytes);

// Looks at a file's first bytes as they come, a line at a time, until they
// say what the file is. A value: a fresh one begins another file.
class FileKindSniffer {
 public:
  // `start`: all of the file's bytes fed so far (those of the call before and
  // more); `at_end`: there are no more. Returns kUndecided until the lines
  // decide, then the kind. A first line or header fields longer than
  // `largest` make a plain text: no mail reader would read them as a mail.
  FileKind Look(std::string_view start, bool at_end, std::size_t largest);

 private:
  // Header fields up to an empty line, one of them a mail's, make a mail.
  enum class Verdict { kUnknown, kMail, kNotMail };
  Verdict Line(std::string_view line);
  FileKind KindOf(Verdict verdict, bool at_end) const;

  std::size_t scanned_ = 0;   // the lines before it have been looked at
  std::size_t searched_ = 0;  // no line end before it
  bool mbox_candidate_ = false;
  std::size_t fields_ = 0;
  bool mail_field_ = false;
};
