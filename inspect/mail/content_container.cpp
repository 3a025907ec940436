/*
 * Sorts the bytes of a mail part by what they are and hands them to the reader of that kind. It
 * asks ClassifyContent twice: Look judges the part's first bytes and answers with a verdict or
 * with how many bytes to hold, and Read classifies the held body afresh and sends it through
 * ReadPart. The second answer can be narrower than the first, as with a compound file. Texts,
 * mails and problems leave through the ContainerOutput handed in, and ContentContainer declares no
 * fields of its own.
 */
#include "inspect/mail/content_container.h"

#include <algorithm>
#include <string>

#include "inspect/documents/office_text.h"
#include "inspect/documents/pdf_text.h"
#include "inspect/documents/word_text.h"
#include "inspect/mail/archive_container.h"
#include "inspect/mail/field_syntax.h"
#include "inspect/mail/nested_formats.h"
#include "inspect/mail/outlook_container.h"
#include "inspect/mail/rtf_container.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/within.h"

namespace {

// What the mail room calls a problem the documents room's readers name.
UnreadReason UnreadReasonOf(DocumentUnread problem) {
  switch (problem) {
    case DocumentUnread::kEncrypted:
      return UnreadReason::kEncrypted;
    case DocumentUnread::kTooLarge:
      return UnreadReason::kOverFormatLimit;
    case DocumentUnread::kNotRead:
      return UnreadReason::kDocumentNotRead;
    case DocumentUnread::kUndecodable:
      break;
  }
  return UnreadReason::kUndecodable;
}

// A document's text, read by the documents room's reader of its kind, and
// handed on as a text of the part; what of it was not read is named within
// the part.
void ReadDocument(ContentKind kind, std::string_view bytes, const PartPlace& place,
                  ContainerOutput& output) {
  DocumentText document;
  switch (kind) {
    case ContentKind::kOfficeZip:
      document = ReadZipDocumentText(bytes, output.budget());
      break;
    case ContentKind::kWord:
      document = ReadWordText(bytes, output.budget());
      break;
    case ContentKind::kPdf:
      document = ReadPdfText(bytes, output.budget());
      break;
    // Only the PDF, office zip and Word rows name the kDocument reader, so a kind gets here only
    // if a row gains that reader without a case above; it is then named, not dropped.
    default:
      output.Unread(UnreadReason::kDocumentNotRead, place.where);
      return;
  }
  for (const DocumentProblem& problem : document.problems) {
    output.Unread(UnreadReasonOf(problem.reason), Within(place.where, problem.detail));
  }
  // Problems and text do not exclude each other: a document read in part can give both, and one
  // without text gives only its problems.
  if (!document.text.empty()) {
    output.Text({document.text, "utf-8", "text/plain", place.text_name});
  }
}

}  // namespace

// Named with its reason: the words of the kind where they say more than
// the part's name (a compression no build reads, a name the bytes belie).
void NamePart(ContentKind kind, const PartPlace& place, ContainerOutput& output) {
  const ContentKindRow& row = RowOf(kind);
  if (kind == ContentKind::kUnknownBinary) {
    // The row's own reason for unknown bytes is kNotRead; a claim in the type or name, such as
    // logs.zip on bytes that are no archive, turns it into kUndecodable with the claim's words.
    if (const std::string_view claimed = ClaimedButNot(place.hints); !claimed.empty()) {
      output.Unread(UnreadReason::kUndecodable, Within(place.where, claimed));
      return;
    }
  }
  // A part in a place of no name (a file read whole) is named by its kind.
  if (row.reason == UnreadReason::kUndecodable || place.where.empty()) {
    output.Unread(row.reason, Within(place.where, row.name));
    return;
  }
  output.Unread(row.reason, place.where);
}

void ReadPart(std::string_view bytes, const PartPlace& place, ContainerOutput& output) {
  // `whole` is true so that a compound file has its directory looked at and a Word document goes
  // to ReadDocument. With false it would stay kCompoundFile, whose row sends it to the Outlook
  // item reader.
  const ContentKind kind = ClassifyContent(bytes, true, place.hints);
  switch (RowOf(kind).reader) {
    case ContentReader::kPassOver:
      return;
    case ContentReader::kName:
      NamePart(kind, place, output);
      return;
    case ContentReader::kText:
      output.Text({bytes, "", "text/plain", place.text_name});
      return;
    case ContentReader::kHtml:
      output.Text({bytes, "", "text/html", place.text_name});
      return;
    case ContentReader::kMail:
      output.Entity(bytes, true);
      return;
    case ContentReader::kArchive:
      ReadArchive(bytes, place.where, output, place.whole_file);
      return;
    case ContentReader::kOutlookItem:
      ReadOutlookItem(bytes, place.where, output);
      return;
    case ContentReader::kTnef:
      if (place.tnef_of_mail) {
        ReadTnefOfMail(bytes, place.where, output);
      } else {
        ReadOutlookItem(bytes, place.where, output);
      }
      return;
    case ContentReader::kPst:
      ReadPstBytes(bytes, place.where, output);
      return;
    case ContentReader::kRtf:
      ReadRtfDocument(bytes, place.text_name, place.where, output);
      return;
    case ContentReader::kDocument:
      ReadDocument(kind, bytes, place, output);
      return;
  }
}

bool ContentContainer::Holds(const PartHead& part) const {
  // Texts, multiparts and mails have readers of their own in the structure;
  // RTF sent as text/rtf is a document all the same.
  const std::string_view type = part.media_type;
  if (type.starts_with("multipart/") || type.starts_with("message/")) {
    return false;
  }
  // Has to stand before the text/ test below, which would turn both types away.
  if (type == "text/rtf" || type == "text/richtext") {
    return true;
  }
  return !type.starts_with("text/") &&
         !ascii::EndsWithIgnoringCase(TrimWhitespace(part.filename), ".txt");
}

void ContentContainer::Open(const PartHead& /*part*/, ContainerEvents& events) const {
  events.BodyBytes();
}

Container::FirstLook ContentContainer::Look(std::string_view start, bool whole,
                                            const PartHead& part) const {
  const ContentHints hints{part.media_type, part.filename};
  const ContentKind kind = ClassifyContent(start, whole, hints);
  const ContentKindRow& row = RowOf(kind);
  FirstLook look;
  switch (row.handling()) {
    case ContentHandling::kPassOver:
      look.verdict = FirstLook::Verdict::kPassOver;
      return look;
    case ContentHandling::kName:
      look.verdict = FirstLook::Verdict::kName;
      look.reason = row.reason;
      // The same choice as in NamePart, so that an unknown binary gets the same reason and words
      // whether it is named from its first bytes or from all of them.
      if (kind == ContentKind::kUnknownBinary && !ClaimedButNot(hints).empty()) {
        look.reason = UnreadReason::kUndecodable;
        look.detail = ClaimedButNot(hints);
      } else if (row.reason == UnreadReason::kUndecodable) {
        look.detail = row.name;
      }
      return look;
    case ContentHandling::kRead:
      break;
  }
  if (row.reader == ContentReader::kText || row.reader == ContentReader::kHtml) {
    look.verdict = FirstLook::Verdict::kText;
    look.html = row.reader == ContentReader::kHtml;
    return look;
  }
  // Texts and HTML pages have returned above, so the 0 given as the text limit is never the
  // answer: a PDF gets kLargestDocument, a compound file not yet seen whole kLargestOutlookItem.
  look.largest = LargestHeld(kind, 0);
  return look;
}

void ContentContainer::Read(std::string_view body, ContainerOutput& output) const {
  const PartHead head = output.part_head();
  const std::string_view name = output.part_name();
  ReadPart(body, {{head.media_type, head.filename}, name, name, true, false}, output);
}

std::size_t ContentContainer::largest_body() const {
  // These are the five limits the rows of kRows use. A row given another limit needs it here too,
  // or Look could ask for more than this maximum.
  return std::max({mail::kLargestArchive, mail::kLargestOutlookItem, mail::kLargestDocument,
                   mail::kLargestRtfDocument, mail::kLargestArchivedMail});
}
