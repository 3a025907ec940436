// The MIME structure of one mail (RFC 2045-2049) as its lines come: the
// header fields of each entity, multipart boundaries, the containers
// (container.h; message/rfc822 first) with the mails they open, the depth
// limits, and the events for each part: text parts decoded (transfer
// encoding, then content.h) and handed to the sink, the rest skipped
// undecoded, and what could hold a report but is not read named as unread.
// Its lines come through MailLines (below), which a file's, an entity's and
// a decoded mail's lines all go through.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/mail/container.h"
#include "inspect/mail/content.h"
#include "inspect/mail/header_fields.h"
#include "inspect/mail/kept.h"
#include "inspect/mail/mail_events.h"
#include "inspect/mail/mail_limits.h"
#include "inspect/mail/mailbox_framing.h"
#include "inspect/mail/transfer_decoding.h"
#include "inspect/mail/uudecode.h"
#include "inspect/text/charset.h"

// What the structure reads with, and where: none of it belongs to a file.
struct MimeReading {
  TextSink& sink;
  std::size_t largest_part;
  Base64Decoder& base64;  // Reset at the start of each base64 part
  std::size_t line;       // the file line being read
  // Asked in order whether a part is theirs: whoever builds the reader
  // chooses them (the reader's own: MailContainers()).
  std::span<const Container* const> containers;
  // The file's work budget (container.h); null: one of the structure's own,
  // for a mail alone.
  WorkBudget* budget = nullptr;
};

// A value: a fresh one forgets everything of the mail before it, keeping the
// buffers' storage.
class MimeStructure {
 public:
  // A mail begins, with its header fields on the next line; `mbox_line`: its
  // "From " line in an mbox, else 0.
  void StartMail(std::size_t mbox_line, const MimeReading& reading);
  // The line just read, the first of the mail begun, is framing, not a
  // header field: the mail begins on the next (MMDF's From line).
  void SkipMailLine(const MimeReading& reading);
  // The mail ends: what is held is handed on. Nothing when no mail is open.
  void EndMail(const MimeReading& reading);

  // A whole file that `container` reads (an Outlook item): its `bytes` are
  // handed to Container::Read, whose mails are the file's, each with its
  // MailStart and MailEnd. `described`: what the file is, for unread parts.
  void ReadItem(const Container& container, std::string_view bytes, std::string_view described,
                const MimeReading& reading);
  // A whole file that `produce` reads into the output it is given, as a
  // container's Read does (an Outlook data file, read by offset): its mails
  // are the file's, each with its MailStart and MailEnd.
  void ReadProduced(std::string_view described, const MimeReading& reading,
                    const std::function<void(ContainerOutput&)>& produce);
  // A whole file of such a format that is not read: named unread in a mail
  // of its own, so that it is counted as a mail's part, not as a text.
  void UnreadItem(UnreadReason why, std::string_view detail, const MimeReading& reading);

  // Whether the lines are being passed over (a part that is not read, a
  // preamble or an epilogue): which of them may then go unread is MailLines'
  // contract, below.
  bool skipping() const { return mail_.state == State::kSkip; }
  // If `line` is a delimiter of an open multipart ("--boundary", or
  // "--boundary--" after its last part, either followed by blanks only),
  // acts on it and returns true. The innermost multipart is tried first, and
  // a boundary must match whole, so one that begins another ends nothing of
  // it.
  bool Delimiter(std::string_view line, const MimeReading& reading) {
    return !mail_.multiparts->empty() && line.starts_with("--") && EndsPart(line, reading);
  }
  // The start of a line that is no delimiter: all of it when `whole`.
  void LineStart(std::string_view line, bool whole, const MimeReading& reading) {
    if (mail_.state == State::kText) {
      TextLine(line, true, whole, reading);
    } else if (mail_.state == State::kHeaders) {
      HeaderLine(line, whole, reading);
    }
  }
  // A further piece of a long line; `last` when the line ends in it.
  void LineRest(std::string_view piece, bool last, const MimeReading& reading) {
    if (mail_.state == State::kText) {
      TextLine(piece, false, last, reading);
    } else if (mail_.state == State::kHeaders) {
      headers_.Piece(piece);
    }
  }

 private:
  class Events;
  class Output;
  enum class State { kNone, kHeaders, kText, kSkip };

  // One open multipart: its boundary, and how many mails were open when it
  // began (the mails opened inside one of its parts end with that part).
  struct Multipart {
    std::string boundary;
    bool digest = false;  // multipart/digest: parts are message/rfc822 by default
    std::size_t mails = 0;
  };

  // The text part being read: what its header said, and its body.
  struct TextBody {
    bool html = false;
    Charset charset = Charset::kAscii;
    Kept<std::string> charset_name;
    Kept<std::string> media_type;
    Kept<std::string> filename;
    std::size_t header_line = 0;
    std::size_t largest = 0;  // the most decoded bytes held
    BodyDecoder decoder;
    const Container* container = nullptr;  // whose bytes the body is; null for a text
    bool looked_at = false;                // the container has seen its first bytes
    // A forwarded mail sent in base64 or quoted-printable (wrong by RFC 2046,
    // but sent): once decoded, it is read as a mail.
    bool mail = false;
    // uuencoded files in a text body that is the file's own lines.
    bool uu_lines = false;
    UuFiles uu;
    // Pieces of it have been handed on (HandOnPiece), read in this charset
    // (CharsetOfStart: the first piece's mark decided it).
    bool pieces = false;
    Charset pieces_charset = Charset::kAscii;

    std::string_view Described() const;
    // A text read as such, by its type or by its bytes (not HTML, which is
    // read as a whole page, nor a container's bytes or a forwarded mail):
    // past the part size limit it is handed on in pieces cut at line ends
    // rather than named.
    bool InPieces() const {
      return container == nullptr && !mail && !html && charset != Charset::kAsciiIncompatible;
    }
  };

  // How a text handed on stands to its part: all of it, or one of the
  // pieces of a part too long to hold whole.
  enum class Piece { kWhole, kMore, kLast };

  bool EndsPart(std::string_view line, const MimeReading& reading);
  void StartHeaders(MailOrigin* mail, std::string_view default_type, const MimeReading& reading);
  void HeaderLine(std::string_view line, bool whole, const MimeReading& reading);
  void EndHeaders(const MimeReading& reading);
  void StartBody(const ContentField& type, std::string_view media_type, std::string_view filename,
                 const Container* container, const MimeReading& reading);
  // A line of a text part (`starts`: its start, else a further piece of a
  // long one; `ends`: its end is in it).
  void TextLine(std::string_view text, bool starts, bool ends, const MimeReading& reading) {
    if (body_.uu_lines && starts && ends &&
        body_.uu.Line(text, reading.line, reading.largest_part)) {
      return;  // decoded apart, handed on after the body
    }
    const BodyDecoder::Result result =
        body_.decoder.Line(text, starts, ends, reading.line, body_.largest, reading.base64);
    if (result == BodyDecoder::Result::kTooLarge && HandOnPiece(reading)) {
      return;
    }
    if (result != BodyDecoder::Result::kGoing) {
      DropBody(result, reading);
    } else if (!body_.looked_at && FirstBytesShown()) {
      LookAtFirstBytes(false, reading);
    }
  }
  // Whether enough of a container's body is decoded to judge it by its
  // first bytes: more than kFirstBytes, so that a character cut by the end
  // of what is held is known to go on (it may be text), and the answer is
  // the same wherever the lines of the file are cut.
  bool FirstBytesShown() const {
    return body_.container != nullptr && body_.decoder.decoded().size() > Container::kFirstBytes;
  }
  bool LookAtFirstBytes(bool whole, const MimeReading& reading);
  void DropBody(BodyDecoder::Result why, const MimeReading& reading);
  void ReadDecodedMail(const MimeReading& reading);
  // An entity's, or a decoded mail's, lines: all on the line of `reading`.
  void ReadLines(std::string_view bytes, MimeReading reading);
  void EndPart(const MimeReading& reading);
  void HandOn(const MimeReading& reading);
  bool HandOnPiece(const MimeReading& reading);
  std::size_t PieceEnd(std::string_view held) const;
  void HandOnHeld(std::size_t end, bool first, Piece piece, const MimeReading& reading);
  void EndPieces(bool too_large, const MimeReading& reading);
  void HandOnContained(const ContainedText& text, const MimeReading& reading);
  void Emit(std::string_view media_type, std::string_view filename,
            std::string_view unknown_charset, const MimeReading& reading,
            Piece piece = Piece::kWhole);
  void NoteMailStart(const MimeReading& reading);
  // An entity within a container's part (ContainerOutput::Entity): it
  // begins, with its own mail or as a part of the enclosing one.
  void StartEntity(bool own_mail, const MimeReading& reading);
  // The file's mail, the innermost mail, and how many mails are open,
  // counting those of the structures this one is read within.
  MailOrigin* FileMail() const;
  MailOrigin* InnerMail() const;
  std::size_t MailLevels() const;
  // How many entities this one is read within.
  std::size_t EntityLevels() const;
  // The one depth rule: whether a mail begun with `levels` mails open (the
  // file's, and those forwarded around it), or an entity read as the
  // `levels`th within others, is past mail::kMostMailDepth and not read.
  static bool PastDepth(std::size_t levels) { return levels > mail::kMostMailDepth; }
  void Unread(UnreadReason why, std::string_view detail, std::size_t line,
              const MimeReading& reading) const;

  // What one mail leaves behind: assigned a fresh value wherever a mail (or
  // an entity, or a whole file a container reads) begins and ends, so that
  // nothing of one reaches the next, while the buffers keep their storage.
  struct Mail {
    State state = State::kNone;
    // The file's mail, then the mails opened in it (forwarded ones).
    Kept<std::vector<std::unique_ptr<MailOrigin>>> mails;
    bool started = false;  // MailStart was called for the file's mail
    Kept<std::vector<Multipart>> multiparts;
    // The multiparts below it are outside the decoded mail being read:
    // their boundaries end nothing in it.
    std::size_t multipart_floor = 0;
  };

  // The structure whose container's part holds this one's entity; null for
  // the file's own.
  const MimeStructure* enclosing_ = nullptr;
  Mail mail_;
  // The entity being read: its header fields, a fresh value at each
  // entity's start, and its body, a fresh value at the body's.
  HeaderFields headers_;
  TextBody body_;
  ContentText content_;
  WorkBudget own_budget_;  // where the reading gives none
};

// The one consumer of a LineSplitter's lines (line_splitter.h) in the room:
// a file's lines through its mailbox framing, and the lines of an entity a
// container found or of a forwarded mail decoded, each into its
// MimeStructure.
//
// Most lines of a mail file are those of parts that are not read; while the
// structure is skipping() (such a part, a preamble or an epilogue), a line
// is passed over unread unless it can still change what is read:
// - framing: the mailbox framing sees every line first, whatever the
//   structure does, and acts on its own (an mbox's "From " line begins the
//   next mail, MMDF's four ^A end the open one, an .emlx's bytes are counted
//   to the property list after them); a line it holds (an mbox's "From "
//   line with no empty line before it) is read only once the next line
//   shows it was the mail's;
// - a boundary: of the mail's lines, only one that starts with '-' may be a
//   multipart's delimiter ("--boundary"), which ends the part skipped.
// Any other line, and every further piece of a line not read, goes unread.
class MailLines {
 public:
  // What the lines leave between one chunk of bytes and the next: a value,
  // fresh for each file, entity or decoded mail.
  struct Routing {
    MailboxFraming framing;
    bool rest_ignored = false;  // the line begun is not read: its further pieces neither
    // A line the framing holds (MailboxFraming::held()), and its file line.
    Kept<std::string> held;
    std::size_t held_line = 0;
  };

  // `reading.line`: with `numbered`, the file line before the first line
  // fed, each line one further (a file); without, the line every line is
  // counted on (an entity, a decoded mail: the line of the part that holds
  // them).
  MailLines(MimeStructure& mime, Routing& routing, MimeReading& reading, bool numbered)
      : mime_(mime), routing_(routing), reading_(reading), numbered_(numbered) {}

  void LineStart(std::string_view line, bool whole) {
    if (numbered_) {
      ++reading_.line;
    }
    routing_.rest_ignored = true;
    const MailboxFraming::Step step = routing_.framing.Line(line, reading_.line);
    if (routing_.held_line != 0 && step != MailboxFraming::Step::kMailStartedAbove) {
      ReleaseHeld();  // the mail's line after all
    }
    switch (step) {
      case MailboxFraming::Step::kMailLine:
        if (routing_.framing.held()) {
          routing_.held->assign(line);  // short: the framing holds no long line
          routing_.held_line = reading_.line;
          return;
        }
        break;
      case MailboxFraming::Step::kMailStarts:
        mime_.EndMail(reading_);
        mime_.StartMail(routing_.framing.SeparatorLine(reading_.line), reading_);
        return;
      case MailboxFraming::Step::kMailStartedAbove: {
        const std::size_t line_number = reading_.line;
        reading_.line = routing_.held_line;
        mime_.EndMail(reading_);
        mime_.StartMail(routing_.framing.SeparatorLine(routing_.held_line), reading_);
        reading_.line = line_number;
        routing_.held_line = 0;
        break;  // this line is the mail's first
      }
      case MailboxFraming::Step::kMailEnds:
        mime_.EndMail(reading_);
        return;
      case MailboxFraming::Step::kHeadFraming:
        mime_.SkipMailLine(reading_);
        return;
      case MailboxFraming::Step::kFraming:
        return;
    }
    Read(line, whole);
  }

  void LineRest(std::string_view piece, bool last) {
    if (!routing_.rest_ignored && !mime_.skipping()) {
      mime_.LineRest(piece, last, reading_);
    }
  }

  // The end of the lines: a line still held is the mail's.
  void End() {
    if (routing_.held_line != 0) {
      ReleaseHeld();
    }
  }

 private:
  // A line of the mail, after the framing has seen it.
  void Read(std::string_view line, bool whole) {
    if (mime_.skipping() && !line.starts_with('-')) {
      return;
    }
    if (mime_.Delimiter(line, reading_)) {
      return;
    }
    routing_.rest_ignored = false;
    mime_.LineStart(line, whole, reading_);
  }

  // The held line, read on its own file line.
  void ReleaseHeld() {
    const std::size_t line_number = reading_.line;
    reading_.line = routing_.held_line;
    routing_.held_line = 0;
    Read(*routing_.held, true);
    reading_.line = line_number;
    routing_.rest_ignored = true;
  }

  MimeStructure& mime_;
  Routing& routing_;
  MimeReading& reading_;
  bool numbered_;
};
