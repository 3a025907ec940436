// The one answer to "what are these bytes?": a file the walk found, a MIME
// part, an attachment of an Outlook item or of a .pst, and an entry of an
// archive are all asked here, and what each is decides which reader reads
// it (content_container.h), so the same bytes are read the same way
// wherever they come from.
//
// The bytes decide first: magic numbers and structure (compressions,
// archives, compound files and what their streams say they are, .pst,
// TNEF, PDF, OOXML and OpenDocument, RTF, mailboxes and mails, HTML, text).
// The declared type and the file name are hints, asked only where the bytes
// say nothing: bytes that are no text and start as no known format.
#pragma once

#include <cstddef>
#include <string_view>

#include "inspect/mail/mail_events.h"

enum class ContentKind {
  kEmpty,
  // Text: read as it is (UTF-8, a legacy charset the part names, UTF-16
  // with a byte-order mark), or as the text a browser shows.
  kText,
  kHtml,
  // A mail, and a mailbox of them (mbox, MMDF, Babyl).
  kMail,
  kMailbox,
  // One file compressed whole: read as what it undoes into.
  kGzip,
  kBzip2,
  kXz,
  kUnixCompress,
  kZstd,  // no build reads it: named
  // Archives of many files: each entry read by what it is.
  kZip,
  kTar,
  kSevenZip,
  kCpio,
  kRar,  // not read: named
  // Outlook's formats.
  kCompoundFile,  // a compound file whose streams were not looked at yet
  kOutlookItem,   // a .msg
  kTnef,
  kPst,
  // Documents a licensee may type a report into.
  kPdf,
  kOfficeZip,  // OOXML (.docx, .xlsx, .pptx) or OpenDocument (.odt, .ods, .odp)
  kWord,       // Word 97-2003's binary format
  kRtf,
  // Documents whose text is not read: named.
  kExcel,
  kPowerPoint,
  kOtherDocument,      // by name or type only (Visio, Apple's)
  kOtherCompoundFile,  // a compound file of another program
  // The closed list passed over without a word: pictures, audio, video,
  // fonts, and parts that hold no text by their nature (signatures).
  kPassedOver,
  // Bytes of no kind known: named.
  kUnknownBinary,
};

// How a kind is read: by which reader, or named with which reason, or
// passed over.
enum class ContentHandling {
  kRead,
  kPassOver,
  kName,
};

// Which reader reads a kind: the one dispatch (ReadPart) goes by it.
enum class ContentReader {
  kPassOver,     // nothing to read
  kName,         // named with the row's reason
  kText,         // as a text part
  kHtml,         // as the text a browser shows
  kMail,         // as a mail (a mailbox attached: its first mail's lines)
  kArchive,      // libarchive: a compression, or an archive of many files
  kOutlookItem,  // a .msg, or TNEF as a message of its own
  kTnef,         // TNEF: the mail's own body and attachments, or a message
  kPst,          // an Outlook data file
  kDocument,     // the documents room: PDF, OOXML, OpenDocument, Word 97
  kRtf,          // the outlook room's RTF reader
};

// One row of the table of kinds.
struct ContentKindRow {
  ContentKind kind;
  std::string_view name;  // in what is named: "7z archive", "PDF document"
  ContentReader reader;
  UnreadReason reason;  // when named
  // The most bytes held to be read whole; 0: a text part's limit, or none
  // where the kind is not read.
  std::size_t largest;

  constexpr ContentHandling handling() const {
    return reader == ContentReader::kPassOver ? ContentHandling::kPassOver
           : reader == ContentReader::kName   ? ContentHandling::kName
                                              : ContentHandling::kRead;
  }
};

// The row of `kind`.
const ContentKindRow& RowOf(ContentKind kind);

// The most bytes of a content of `kind` held to be read whole (a text's:
// `largest_text`); 0 for a kind that is not read.
std::size_t LargestHeld(ContentKind kind, std::size_t largest_text);

// An archive of many files that is read (zip, tar, 7z, cpio, RAR).
bool IsArchiveOfFiles(ContentKind kind);

// What a part's header fields, or an entry's or attachment's name, say of
// it: hints, asked where the bytes say nothing.
struct ContentHints {
  std::string_view media_type;  // lower case; empty without one
  std::string_view filename;    // UTF-8; empty without one
};

// How many of a content's first bytes the classifier wants: enough for every
// magic number (a tar's is at 257), the start of a mail's header fields and
// of an HTML page, and an OpenDocument zip's first entry.
inline constexpr std::size_t kClassifiedBytes = 4096;

// What `start` is: the first bytes of a content (at least kClassifiedBytes
// of it, unless `whole`), or all of it when `whole`. A compound file is
// kCompoundFile until all of it is given: its directory, which says what
// program wrote it, can be anywhere in it.
ContentKind ClassifyContent(std::string_view start, bool whole, const ContentHints& hints);

// How many of a file's first bytes MagicKindOf needs to be sure that no
// magic number begins them (a tar's stands at byte 257): until then a
// file's lines are not looked at, since a magic number may hold a line end
// (a PNG's does), and the first bytes must decide as all of them would.
inline constexpr std::size_t kMagicBytes = 262;

// What `start` is by the magic numbers it begins with alone: kText when it
// begins with none (it may be text, or bytes of no known start), kEmpty for
// no bytes. A compound file is kCompoundFile, a zip kZip. The file reader
// asks it as a file's first bytes come, before its lines are looked at.
ContentKind MagicKindOf(std::string_view start);

// What a kind a name or a type claims is, when the bytes are not of it
// (an attachment called logs.zip that is no archive): the words for it, or
// empty when the hints claim no format that is read.
std::string_view ClaimedButNot(const ContentHints& hints);
