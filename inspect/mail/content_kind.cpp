#include "inspect/mail/content_kind.h"

#include <array>
#include <limits>

#include "inspect/documents/office_text.h"
#include "inspect/documents/word_text.h"
#include "inspect/mail/compressed_file.h"
#include "inspect/mail/field_syntax.h"
#include "inspect/mail/file_kind.h"
#include "inspect/mail/html_text.h"
#include "inspect/mail/mail_limits.h"
#include "inspect/mail/part_kinds.h"
#include "inspect/outlook/cfb.h"
#include "inspect/outlook/pst_ndb.h"
#include "inspect/outlook/tnef.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/encoding.h"

namespace {

using enum ContentKind;
using R = ContentReader;
using U = UnreadReason;

constexpr std::array kRows = {
    ContentKindRow{kEmpty, "empty", R::kPassOver, U::kNotRead, 0},
    ContentKindRow{kText, "text", R::kText, U::kNotRead, 0},
    ContentKindRow{kHtml, "HTML page", R::kHtml, U::kNotRead, 0},
    ContentKindRow{kMail, "mail", R::kMail, U::kNotRead, mail::kLargestArchivedMail},
    ContentKindRow{kMailbox, "mailbox", R::kMail, U::kNotRead, mail::kLargestArchivedMail},
    ContentKindRow{kGzip, "gzip", R::kArchive, U::kNotRead, mail::kLargestArchive},
    ContentKindRow{kBzip2, "bzip2", R::kArchive, U::kNotRead, mail::kLargestArchive},
    ContentKindRow{kXz, "xz", R::kArchive, U::kNotRead, mail::kLargestArchive},
    ContentKindRow{kUnixCompress, "Unix compress", R::kArchive, U::kNotRead, mail::kLargestArchive},
    ContentKindRow{kZstd, "zstd, which this build does not read", R::kName, U::kUndecodable, 0},
    ContentKindRow{kZip, "zip archive", R::kArchive, U::kNotRead, mail::kLargestArchive},
    ContentKindRow{kTar, "tar archive", R::kArchive, U::kNotRead, mail::kLargestArchive},
    ContentKindRow{kSevenZip, "7z archive", R::kArchive, U::kNotRead, mail::kLargestArchive},
    ContentKindRow{kCpio, "cpio archive", R::kArchive, U::kNotRead, mail::kLargestArchive},
    ContentKindRow{kRar, "RAR archive", R::kArchive, U::kNotRead, mail::kLargestArchive},
    // Held whole before its directory says which reader it is for.
    ContentKindRow{kCompoundFile, "compound file", R::kOutlookItem, U::kNotRead,
                   mail::kLargestOutlookItem},
    ContentKindRow{kOutlookItem, "Outlook item", R::kOutlookItem, U::kNotRead,
                   mail::kLargestOutlookItem},
    ContentKindRow{kTnef, "TNEF", R::kTnef, U::kNotRead, mail::kLargestOutlookItem},
    ContentKindRow{kPst, "Outlook data file", R::kPst, U::kNotRead, mail::kLargestOutlookItem},
    ContentKindRow{kPdf, "PDF document", R::kDocument, U::kNotRead, mail::kLargestDocument},
    ContentKindRow{kOfficeZip, "OOXML or OpenDocument document", R::kDocument, U::kNotRead,
                   mail::kLargestDocument},
    ContentKindRow{kWord, "Word document", R::kDocument, U::kNotRead, mail::kLargestDocument},
    ContentKindRow{kRtf, "RTF document", R::kRtf, U::kNotRead, mail::kLargestRtfDocument},
    ContentKindRow{kExcel, "Excel 97-2003 workbook, whose cells are not read", R::kName,
                   U::kDocumentNotRead, 0},
    ContentKindRow{kPowerPoint, "PowerPoint 97-2003 presentation, whose slides are not read",
                   R::kName, U::kDocumentNotRead, 0},
    ContentKindRow{kOtherDocument, "document of a kind that is not read", R::kName,
                   U::kDocumentNotRead, 0},
    ContentKindRow{kOtherCompoundFile, "compound file of a program whose files are not read",
                   R::kName, U::kNotRead, 0},
    ContentKindRow{kPassedOver, "picture, sound, video, font or signature", R::kPassOver,
                   U::kNotRead, 0},
    ContentKindRow{kUnknownBinary, "bytes of no kind that is read", R::kName, U::kNotRead, 0},
};

constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].kind) != i) {
      return false;
    }
  }
  return kRows.back().kind == kUnknownBinary;
}
static_assert(RowsInOrder(), "one row a kind, in the enum's order");

bool At(std::string_view bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

// What a compound file is, by the streams and storages in its root
// (CompoundDocumentOf): Word's, Excel's and PowerPoint's documents, or an
// Outlook item; a file that does not read as one is taken for what its name
// says, else for an Outlook item, whose reader names what is broken.
ContentKind CompoundFileKind(std::string_view bytes, const ContentHints& hints) {
  switch (CompoundDocumentOf(CompoundFile(bytes))) {
    case CompoundDocument::kWord:
      return kWord;
    case CompoundDocument::kExcel:
      return kExcel;
    case CompoundDocument::kPowerPoint:
      return kPowerPoint;
    case CompoundDocument::kOutlookItem:
      return kOutlookItem;
    case CompoundDocument::kOther:
      return kOtherCompoundFile;
    case CompoundDocument::kNone:
      break;
  }
  const std::string_view name = TrimWhitespace(hints.filename);
  return ascii::EndsWithIgnoringCase(name, ".doc") || ascii::EndsWithIgnoringCase(name, ".dot")
             ? kWord
             : kOutlookItem;
}

// Whether a zip is an OOXML or OpenDocument file, by what its first bytes
// show of it, or by its name or type.
bool OfficeZip(std::string_view start, const ContentHints& hints) {
  return ZipDocumentOf(start) != ZipDocument::kNone ||
         ZipDocumentNamed(TrimWhitespace(hints.filename)) != ZipDocument::kNone ||
         hints.media_type.starts_with("application/vnd.openxmlformats-officedocument.") ||
         hints.media_type.starts_with("application/vnd.oasis.opendocument.");
}

// Pictures, sound, video and fonts by their magic numbers: random bytes of
// a picture may begin as anything else does, so they are known first.
bool PassedOverByBytes(std::string_view s) {
  static constexpr std::array<std::string_view, 14> kStarts = {
      "\x89PNG\r\n\x1A\n",
      "\xFF\xD8\xFF",
      "GIF87a",
      "GIF89a",
      {"II*\0", 4},
      {"MM\0*", 4},
      "ID3",
      "OggS",
      "fLaC",
      "\x1A\x45\xDF\xA3",  // Matroska, WebM
      "OTTO",
      {"\0\1\0\0", 4},  // OpenType, TrueType
      "wOFF",
      "wOF2"};
  for (const std::string_view magic : kStarts) {
    if (s.starts_with(magic)) {
      return true;
    }
  }
  // RIFF's WAVE, AVI and WebP; ISO media's (MP4, QuickTime, HEIC, M4A).
  return (s.starts_with("RIFF") && (At(s, 8, "WAVE") || At(s, 8, "AVI ") || At(s, 8, "WEBP"))) ||
         At(s, 4, "ftyp") || s.starts_with("\x30\x26\xB2\x75\x8E\x66\xCF\x11");  // ASF (.wmv)
}

// A PDF or RTF document that starts after `blanks`; kText when `start` is
// neither.
ContentKind DocumentAfter(std::string_view start, std::string_view blanks) {
  const std::size_t first = start.find_first_not_of(blanks);
  if (first == std::string_view::npos) {
    return kText;
  }
  const std::string_view rest = start.substr(first);
  return rest.starts_with("%PDF-") ? kPdf : rest.starts_with("{\\rtf") ? kRtf : kText;
}

// Text in a legacy 8-bit charset (windows-1252, ISO-8859-x): no control
// characters but those of text in the first kilobytes.
bool LegacyText(std::string_view start) {
  if (start.empty()) {
    return false;
  }
  for (const char c : start.substr(0, kClassifiedBytes)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\x1B') {
      return false;
    }
  }
  return true;
}

bool NamedMail(const ContentHints& hints) {
  return hints.media_type == "message/rfc822" || hints.media_type == "message/global" ||
         ascii::EndsWithIgnoringCase(TrimWhitespace(hints.filename), ".eml");
}

bool NamedHtml(const ContentHints& hints) {
  const std::string_view name = TrimWhitespace(hints.filename);
  return hints.media_type == "text/html" || ascii::EndsWithIgnoringCase(name, ".html") ||
         ascii::EndsWithIgnoringCase(name, ".htm");
}

// Bytes that are text: a mailbox, a mail, an HTML page, or text.
ContentKind TextKind(std::string_view start, bool whole, const ContentHints& hints) {
  FileKindSniffer sniffer;
  const std::size_t largest = whole ? std::numeric_limits<std::size_t>::max() : start.size();
  FileKind kind = sniffer.Look(start, whole, largest);
  if (kind == FileKind::kUndecided) {
    kind = sniffer.Look(start, true, largest);
  }
  if (kind == FileKind::kMbox) {
    return kMailbox;
  }
  if (kind == FileKind::kMail || NamedMail(hints)) {
    return kMail;
  }
  if (StartsAsHtml(start) || NamedHtml(hints)) {
    return kHtml;
  }
  return kText;
}

}  // namespace

const ContentKindRow& RowOf(ContentKind kind) {
  return kRows[static_cast<std::size_t>(kind)];
}

std::size_t LargestHeld(ContentKind kind, std::size_t largest_text) {
  const ContentKindRow& row = RowOf(kind);
  return row.reader == ContentReader::kText || row.reader == ContentReader::kHtml ? largest_text
                                                                                  : row.largest;
}

bool IsArchiveOfFiles(ContentKind kind) {
  return kind == kZip || kind == kTar || kind == kSevenZip || kind == kCpio || kind == kRar;
}

ContentKind MagicKindOf(std::string_view start) {
  if (start.empty()) {
    return kEmpty;
  }
  switch (CompressionOf(start)) {
    case Compression::kGzip:
      return kGzip;
    case Compression::kBzip2:
      return kBzip2;
    case Compression::kXz:
      return kXz;
    case Compression::kZstd:
      return kZstd;
    case Compression::kNone:
      break;
  }
  if (start.starts_with("\x1F\x9D")) {
    return kUnixCompress;
  }
  if (const std::string_view archive = ArchiveOfFiles(start); !archive.empty()) {
    return archive == "zip" ? kZip : archive == "7z" ? kSevenZip : archive == "cpio" ? kCpio : kTar;
  }
  if (start.starts_with("Rar!\x1A\x07")) {
    return kRar;
  }
  if (IsCompoundFileStart(start)) {
    return kCompoundFile;
  }
  if (start.starts_with(kTnefSignature)) {
    return kTnef;
  }
  if (IsPstStart(start)) {
    return kPst;
  }
  // A PDF starts with its header, RTF with its group. Readers accept bytes
  // before a PDF's, within the first kilobyte, but so would a mail or a text
  // that mentions one: only blanks of the first line are let stand before
  // them, so that the first bytes of a file decide the same as all of it (a
  // file's lines are looked at from its first line end).
  if (const ContentKind document = DocumentAfter(start, " \t"); document != kText) {
    return document;
  }
  if (PassedOverByBytes(start)) {
    return kPassedOver;
  }
  return kText;
}

ContentKind ClassifyContent(std::string_view start, bool whole, const ContentHints& hints) {
  // Magic numbers first: they are the formats' own word.
  switch (const ContentKind magic = MagicKindOf(start)) {
    case kZip:
      return OfficeZip(start, hints) ? kOfficeZip : kZip;
    case kCompoundFile:
      return whole ? CompoundFileKind(start, hints) : kCompoundFile;
    case kText:
      break;
    default:
      return magic;
  }
  // A part or an entry is all there: a PDF or RTF after blank lines a
  // writer put before it is one all the same.
  if (const ContentKind document = DocumentAfter(start, " \t\r\n"); document != kText) {
    return document;
  }
  // Then what text is: a text with its byte-order mark (a mail in UTF-16
  // too, which the sniffer reads in its UTF-8), or one without control
  // characters, in UTF-8 or a legacy charset (which takes in what
  // LooksLikeText calls text).
  if (ByteOrderMarkOf(start) != ByteOrderMark::kNone || LegacyText(start)) {
    return HoldsNoTextByNature(hints.media_type) ? kPassedOver : TextKind(start, whole, hints);
  }
  // Bytes of no known start: the hints say what they are meant to be.
  if (SkippedByDesign(hints.media_type, hints.filename)) {
    return kPassedOver;
  }
  if (DocumentNotRead(hints.media_type, hints.filename)) {
    return kOtherDocument;
  }
  // Called a text: a log that begins with bytes of no text (a block of
  // zeros) is read all the same, and the report after them found.
  if (hints.media_type.starts_with("text/") ||
      ascii::EndsWithIgnoringCase(TrimWhitespace(hints.filename), ".txt")) {
    return kText;
  }
  return kUnknownBinary;
}

std::string_view ClaimedButNot(const ContentHints& hints) {
  static constexpr std::array<std::string_view, 12> kArchiveTypes = {"application/zip",
                                                                     "application/x-zip-compressed",
                                                                     "application/x-zip",
                                                                     "application/gzip",
                                                                     "application/x-gzip",
                                                                     "application/x-gunzip",
                                                                     "application/x-tar",
                                                                     "application/x-gtar",
                                                                     "application/x-compressed-tar",
                                                                     "application/x-bzip2",
                                                                     "application/x-xz",
                                                                     "application/x-compress"};
  for (const std::string_view type : kArchiveTypes) {
    if (hints.media_type == type) {
      return "not a zip, tar or compressed file";
    }
  }
  if (NamedLikeArchive(hints.filename)) {
    return "not a zip, tar or compressed file";
  }
  const std::string_view name = TrimWhitespace(hints.filename);
  if (hints.media_type == "application/vnd.ms-outlook" ||
      ascii::EndsWithIgnoringCase(name, ".msg")) {
    return "not a compound file";
  }
  if (hints.media_type == "application/vnd.ms-outlook-pst" ||
      ascii::EndsWithIgnoringCase(name, ".pst") || ascii::EndsWithIgnoringCase(name, ".ost")) {
    return "not an Outlook data file";
  }
  if (hints.media_type == "application/ms-tnef" || hints.media_type == "application/vnd.ms-tnef" ||
      ascii::EqualsIgnoringCase(name, "winmail.dat")) {
    return "not TNEF";
  }
  if (IsRtfDocument(hints.media_type, hints.filename)) {
    return "not RTF";
  }
  return {};
}
