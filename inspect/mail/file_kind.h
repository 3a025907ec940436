// What a file is, by its first lines: an Outlook data file (.pst, .ost: it
// starts with "!BDN" and the client's magic), an Outlook item (it starts with a
// compound file's signature, as a .msg does, or TNEF's), an mbox (a "From "
// line, then header fields; or another mailbox: MMDF, Babyl), a mail (RFC
// 5322 header fields, among them one every mail program writes, such as
// From, Date or Received), or else a plain text. A UTF-8 byte-order mark
// before a mail's or a mailbox's first line (as Windows editors save an
// .eml) is no line's. A file that starts with a UTF-16 byte-order mark (a
// mail saved as Notepad's "Unicode") is looked at as the UTF-8 it stands
// for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "inspect/text/charset.h"

// What a file is; kUndecided until enough of it has been seen. The mail
// reader knows the binary kinds by their magic numbers (content_kind.h)
// before the sniffer looks: kArchive, an archive of many files (zip, tar,
// 7z, cpio, RAR) saved on its own; kDocument, a PDF, OOXML, OpenDocument,
// Word or RTF document; kPassedOver, a picture, sound, video or font;
// kNamed, bytes that are named as not read (a compression no build reads).
// Outlook items, archives and documents are held and read whole.
enum class FileKind {
  kUndecided,
  kPlainText,
  kMail,
  kMbox,
  kOutlookItem,
  kPst,
  kArchive,
  kDocument,
  kPassedOver,
  kNamed,
};

// Whether `bytes` start with the signature of an Outlook item: a compound
// file's (.msg) or TNEF's.
bool IsOutlookItem(std::string_view bytes);

// Looks at a file's first bytes as they come, a line at a time, until they
// say what the file is. A value: a fresh one begins another file.
class FileKindSniffer {
 public:
  // `start`: all of the file's bytes fed so far (those of the call before and
  // more); `at_end`: there are no more. Returns kUndecided until the lines
  // decide, then the kind. An mbox writer's "From " line (mbox_framing.h)
  // on the first line makes an mbox. First lines longer than `largest` make
  // a mail when they are a mail's header fields so far, else a plain text.
  FileKind Look(std::string_view start, bool at_end, std::size_t largest);
  // What ends the file's lines, as its first line ends: LF (or CR LF), or a
  // lone CR.
  char line_end() const { return line_end_; }
  // An MMDF mailbox (kMbox): its mails stand between lines of four ^A.
  bool mmdf() const { return mmdf_; }
  // A Babyl mailbox, Emacs RMAIL's (kMbox): its first line is "BABYL
  // OPTIONS:".
  bool babyl() const { return babyl_; }
  // The bytes before the first line: a UTF-8 byte-order mark's (3), or none.
  std::size_t before_lines() const { return before_lines_; }
  // Apple Mail's .emlx (kMail): a first line of the mail's size in bytes,
  // the mail, then a property list that is not the mail's.
  bool emlx() const { return emlx_; }
  std::size_t emlx_size() const { return emlx_size_; }
  // A file in UTF-16 (it starts with its byte-order mark): its lines are
  // those of utf8(), the UTF-8 of all the bytes looked at so far (the mark
  // left out), and its bytes after them go on through utf16(), which holds
  // what of a character the bytes looked at left unfinished.
  bool is_utf16() const { return utf16_; }
  std::string_view utf8() const { return utf8_; }
  const Utf16Stream& utf16() const { return utf16_stream_; }

 private:
  // Header fields up to an empty line, one of them a mail's, make a mail.
  enum class Verdict { kUnknown, kMail, kNotMail };
  Verdict Line(std::string_view line);
  FileKind KindOf(Verdict verdict, bool at_end) const;
  FileKind TooLong(std::string_view start) const;

  // Decides line_end_ by the first line end; false while it cannot yet.
  bool FirstLineEnd(std::string_view start, bool at_end);

  char line_end_ = '\n';
  bool mmdf_ = false;
  bool babyl_ = false;
  std::size_t before_lines_ = 0;
  bool emlx_ = false;
  std::size_t emlx_size_ = 0;
  bool line_end_known_ = false;
  std::size_t scanned_ = 0;   // the lines before it have been looked at
  std::size_t searched_ = 0;  // no line end before it
  bool mbox_candidate_ = false;
  std::size_t fields_ = 0;
  bool mail_field_ = false;
  bool utf16_ = false;
  Utf16Stream utf16_stream_;
  std::string utf8_;
  std::size_t utf16_read_ = 0;  // of the bytes looked at, those in utf8_
};
