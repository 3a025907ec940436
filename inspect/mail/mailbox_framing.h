// The framing of the mail files that hold more than a mail's lines: where
// each mail starts and ends, and which lines are the mailbox's own rather
// than a mail's. Each format is one case of Line:
// - mbox (mboxo and mboxrd, mbox_framing.h): a "From " line begins each
//   mail, ending the one before; a body line that would read as one was
//   written quoted, and loses its quote;
// - Babyl (Emacs RMAIL, as Python's mailbox.Babyl writes and reads it): an
//   options header, then each mail after a line of ^_ ^L, its labels on the
//   next line; the mail's original header fields, "*** EOOH ***", the header
//   fields as RMAIL shows them, an empty line, the body; a line of ^_ alone
//   after the last. The mail is its original header fields and its body,
//   read once: the shown copy of the fields is framing. A mail RMAIL has not
//   reformatted has no original fields before "*** EOOH ***": its own
//   fields follow that line;
// - MMDF: a line of four ^A opens a mail and the next such line closes it;
//   what stands between a close and the next open is no mail's, and the
//   From line Python's writer puts after an opening line is framing;
// - Apple Mail's .emlx: a first line of the mail's size in bytes, the mail,
//   then a property list that is no mail's;
// - a mail alone: every line is the mail's.
// A further format is one more Format and one more case, not a change to
// whoever consumes the steps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "inspect/mail/field_syntax.h"
#include "inspect/mail/mbox_framing.h"

// A value: a fresh one begins the next file.
class MailboxFraming {
 public:
  enum class Format : unsigned char { kMail, kMbox, kMmdf, kEmlx, kBabyl };

  // What a line is to the mailbox.
  enum class Step : unsigned char {
    kMailLine,    // a line of the mail (as the mail had it, when the format quotes)
    kMailStarts,  // begins a mail, ending the open one: its header fields begin on the next line
    kMailEnds,    // ends the open mail
    kFraming,     // the mailbox's own: no mail's line
    // A framing line at the head of the mail just begun (MMDF's From line,
    // Babyl's labels): the mail's header fields begin on the next line.
    kHeadFraming,
    // The line before, said to be the mail's while held() (an mbox's "From "
    // line with no empty line before it), began a mail: its header fields
    // begin on this line.
    kMailStartedAbove,
  };

  MailboxFraming() = default;  // a mail alone
  // `emlx_size`: for an .emlx, the mail's bytes its first line gives.
  explicit MailboxFraming(Format format, std::size_t emlx_size = 0)
      : format_(format), emlx_left_(emlx_size) {}

  Format format() const { return format_; }

  // What `line` (without its line end; the start of a long one) on file line
  // `number` is. Every line of the file comes here, in order, whether or not
  // the mail goes on to read it: the framing counts them. A mail's line is
  // left as the mail had it.
  Step Line(std::string_view& line, std::size_t number) {
    switch (format_) {
      case Format::kMail:
        return Step::kMailLine;
      case Format::kMbox:
        return MboxLine(line, number);
      case Format::kMmdf:
        return MmdfLine(line);
      case Format::kEmlx:
        return EmlxLine(line, number);
      case Format::kBabyl:
        return BabylLine(line);
    }
    return Step::kMailLine;
  }

  // After kMailLine: whether the line may yet begin the next mail, which the
  // next line says (kMailStartedAbove, or any other step: it was the mail's).
  // Whoever reads the mail holds it until then.
  bool held() const { return held_; }

  // The file line that kMailStarts on line `number` names as the mail's
  // separator (MailOrigin::mbox_line): 0 for an .emlx, whose size line
  // separates nothing.
  std::size_t SeparatorLine(std::size_t number) const {
    return format_ == Format::kEmlx ? 0 : number;
  }

 private:
  // The file's first line is its first mail's; after it, an mbox writer's
  // "From " line after an empty line begins a mail. Mails written one after
  // another without an empty line between them (as scripts that concatenate
  // them write) begin at a writer's "From " line too, if a header field
  // follows it: a "From " line in the middle of an unquoted body
  // ("From a@b Mon May  6 ... 2024 wrote:", then the quote) leaves the mail
  // whole, as it always did.
  Step MboxLine(std::string_view& line, std::size_t number) {
    const bool after_empty = after_empty_;
    const bool after_held = held_;
    after_empty_ = line.empty();
    held_ = false;
    const bool postmark = number > 1 && line.starts_with("From ") && IsMboxPostmark(line);
    if (number == 1 ? IsMboxSeparator(line) : after_empty && postmark) {
      return Step::kMailStarts;
    }
    if (after_held && FieldNameLength(line) > 0) {
      return Step::kMailStartedAbove;
    }
    // A writer's From line is short; a piece of a long line is never held.
    held_ = postmark && line.size() <= kLongestHeld;
    Unquote(line);
    return Step::kMailLine;
  }

  // Where a line of a Babyl file stands: outside the mails, on a mail's
  // labels, its original header fields, the fields as shown, its body.
  enum class Babyl : unsigned char { kOutside, kLabels, kOriginal, kShown, kBody };

  Step BabylLine(std::string_view line) {
    if (line == "\x1f\x0c") {
      babyl_ = Babyl::kLabels;
      babyl_fields_ = false;
      return Step::kMailStarts;
    }
    if (line == "\x1f") {
      const bool open = babyl_ != Babyl::kOutside;
      babyl_ = Babyl::kOutside;
      return open ? Step::kMailEnds : Step::kFraming;
    }
    switch (babyl_) {
      case Babyl::kOutside:  // the options header, or after the last mail
        return Step::kFraming;
      case Babyl::kLabels:
        babyl_ = Babyl::kOriginal;
        return Step::kHeadFraming;
      case Babyl::kOriginal:
        if (line == "*** EOOH ***") {
          // After the original fields, the shown ones are framing; without
          // them (a mail not reformatted), the mail's own fields follow.
          babyl_ = babyl_fields_ ? Babyl::kShown : Babyl::kBody;
          return babyl_fields_ ? Step::kFraming : Step::kHeadFraming;
        }
        babyl_fields_ = true;
        return Step::kMailLine;
      case Babyl::kShown:
        if (line.empty()) {
          babyl_ = Babyl::kBody;
        }
        return Step::kFraming;
      case Babyl::kBody:
        return Step::kMailLine;
    }
    return Step::kMailLine;
  }

  Step MmdfLine(std::string_view& line) {
    if (line == kMmdfSeparator) {
      mmdf_open_ = !mmdf_open_;
      mmdf_from_line_ = mmdf_open_;
      return mmdf_open_ ? Step::kMailStarts : Step::kMailEnds;
    }
    const bool from_line = mmdf_from_line_;
    mmdf_from_line_ = false;
    if (!mmdf_open_) {
      return Step::kFraming;  // between mails
    }
    if (from_line && IsMboxSeparator(line)) {
      return Step::kHeadFraming;
    }
    Unquote(line);
    return Step::kMailLine;
  }

  // Apple Mail writes LF line ends, one byte each.
  Step EmlxLine(std::string_view line, std::size_t number) {
    if (number == 1) {
      return Step::kMailStarts;  // the size line
    }
    if (emlx_left_ == 0) {
      return Step::kFraming;  // the property list
    }
    emlx_left_ -= std::min(emlx_left_, line.size() + 1);
    return Step::kMailLine;
  }

  // Only a line that starts with '>' can be quoted: the others skip the call.
  static void Unquote(std::string_view& line) {
    if (line.starts_with('>')) {
      line = MboxUnquoted(line);
    }
  }

  // RFC 5322's longest line: a From line longer than that is no writer's.
  static constexpr std::size_t kLongestHeld = 998;

  Format format_ = Format::kMail;
  bool after_empty_ = true;      // mbox: the line before was empty (or there was none)
  bool held_ = false;            // mbox: the line before may have begun a mail
  bool mmdf_open_ = false;       // MMDF: a mail is open
  bool mmdf_from_line_ = false;  // MMDF: the next line may be the From line Python's writer puts
  std::size_t emlx_left_ = 0;    // .emlx: the mail's bytes still to come
  Babyl babyl_ = Babyl::kOutside;
  bool babyl_fields_ = false;  // Babyl: original header fields came before "*** EOOH ***"
};
