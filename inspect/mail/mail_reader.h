// Reads a file the way its content says it should be read, and hands on the
// texts in which reports are looked for, each with where it came from. Its
// first bytes' magic number decides first (content_kind.h, the one
// classifier every part is asked of too); then its first lines:
// - a file compressed whole (gzip, bzip2, xz) is read through
//   ReadCompressed as what it undoes into; an archive of many files (zip,
//   tar, 7z, cpio, RAR) through ReadArchiveFile, entry by entry, each entry
//   read by what it is as a mail of its own named by its path;
// - an Outlook item (a compound file that is a .msg, or TNEF), a document
//   (PDF, OOXML, OpenDocument, Word 97, RTF), or a compressed tar fed
//   through Feed: held whole (to its kind's limit) and read by the one
//   dispatch (ReadPart, nested_formats.h); a picture, sound, video or font
//   is passed over; bytes of no known kind are named;
// - an Outlook data file (.pst, .ost: "!BDN" and the client's magic),
//   whatever its name: read by offset through End(ByteSource&), folder by
//   folder, each message a mail (or, fed whole and ended with End(), from
//   the bytes held, up to kLargestOutlookItem);
// - an mbox (it starts with a "From " line followed by header fields, or
//   with an mbox writer's "From " line): mail by mail, mboxo and mboxrd
//   alike (">From " loses one '>'); after the first, a mail begins at a
//   writer's "From " line after an empty line, or before a header field
//   (mbox_framing.h); an MMDF mailbox (a first line of four ^A), whose mails
//   stand between such lines; and a Babyl file (Emacs RMAIL: a first line
//   "BABYL OPTIONS:"), each mail's original header fields and body;
// - a mail (it starts with RFC 5322 header fields, among them one every mail
//   program writes, such as From, Date or Received): .eml and Maildir files,
//   files without a suffix, and Apple Mail's .emlx (a first line of the
//   mail's size, the mail, a property list that is not read); a UTF-8
//   byte-order mark before a mail's or a mailbox's first line is passed over,
//   and a mail or mailbox saved in UTF-16 is read as the UTF-8 it stands for;
// - anything else: a plain text (a saved report, a chat log), passed on whole
//   as it is, BOM and UTF-16 included, for the report parser to read.
//
// In a mail (MIME, RFC 2045-2049, parameters after RFC 2231) the reader
// passes on text/* parts, and attachments of any type whose file name ends
// in ".txt", after undoing their transfer encoding (7bit, 8bit, binary,
// quoted-printable, base64) and charset (inspect/text/charset.h), in pieces
// cut at line ends past the part size limit; text/html comes as the text a
// mail program shows. message/rfc822 parts are read as mails in their turn,
// to kMostMailDepth levels, and S/MIME's signed content as a part; every
// other part is judged by its first bytes as a file is (ContentContainer):
// read as text, read by the one dispatch, passed over, or named.
// The file comes in chunks of any size; memory stays bounded whatever its
// size: the reader holds at most one decoded text part of `largest_part`
// bytes, one line (or 64 KiB of a longer one), and the header fields it uses.
// Lines end in LF or CR LF in the file, or in a lone CR where its first line
// ends so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "inspect/mail/compressed_file.h"
#include "inspect/mail/file_kind.h"
#include "inspect/mail/mail_events.h"
#include "inspect/mail/mail_limits.h"
#include "inspect/text/byte_source.h"
#include "inspect/text/work_budget.h"

class FileTextReader {
  class Impl;

 public:
  // The room's limits (mail_limits.h) that the reader's users name.
  static constexpr std::size_t kLargestPart = mail::kLargestPart;
  static constexpr std::size_t kMostMailDepth = mail::kMostMailDepth;
  static constexpr std::size_t kMostMultipartDepth = mail::kMostMultipartDepth;
  static constexpr std::size_t kLargestOutlookItem = mail::kLargestOutlookItem;

  // `largest_part`: the most bytes of one text part, after its transfer
  // encoding is undone (and of a plain text file). A reader made without a
  // sink is started before it is fed. `least_work`: the floor of a file's
  // work budget (work_budget.h); the tests make it small.
  explicit FileTextReader(std::size_t largest_part = kLargestPart,
                          std::uint64_t least_work = WorkBudget::kLeast);
  // Made, then started on `sink`.
  FileTextReader(TextSink& sink, std::size_t largest_part = kLargestPart,
                 std::uint64_t least_work = WorkBudget::kLeast);
  ~FileTextReader();
  FileTextReader(const FileTextReader&) = delete;
  FileTextReader& operator=(const FileTextReader&) = delete;

  // Begins a new file, whose texts go to `sink`: everything of the file
  // before, read to its end or not, is forgotten, while the buffers keep
  // their storage. A walk reads thousands of small files one after another
  // with one reader a thread, started for each.
  void Start(TextSink& sink);

  // The sink's calls are made from within Feed and End.
  void Feed(std::string_view bytes);
  // The end of the file: hands on what is still held. Nothing may be fed
  // after it until the next Start.
  void End();
  // The same, where `file` holds all of the file's bytes, of which those fed
  // are the start: an Outlook data file (kPst) is then read from `file` by
  // offset, whatever its size, and what was fed of it is not used. The
  // caller need feed such a file no further than its kind shows.
  void End(ByteSource& file);

  // Reads a file compressed whole (compressed_file.h), whose bytes `pull`
  // gives from the first, as the file it undoes into would be read, and
  // ends it: its line numbers are those of the bytes undone. What is undone
  // spends the file's work budget, whose input is the compressed bytes; a
  // plain text is undone only until it is over the limit. Where the rest
  // cannot be read (it does not undo, or is past the budget) it is named,
  // and the sink told the file was not read whole (TextSink::NotWhole).
  void ReadCompressed(Compression compression, const CompressedPull& pull);
  // Reads an archive of many files saved on its own (zip, tar, 7z, cpio,
  // RAR: IsArchiveOfFiles(MagicKindOf(first))), streamed: `first` are its
  // first bytes, `more` gives the next (empty at its end). Each entry is
  // read by what it is, as a mail of its own named by its path, under the
  // expansion limit of an attached archive and the file's work budget; and
  // ends the file.
  void ReadArchiveFile(std::string_view first, const CompressedPull& more);

  // What the file turned out to be; kUndecided until enough has been fed.
  FileKind kind() const;

 private:
  std::unique_ptr<Impl> impl_;
};
