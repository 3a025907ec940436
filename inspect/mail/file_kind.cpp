#include "inspect/mail/file_kind.h"

#include <algorithm>
#include <string>

#include "base/ascii.h"
#include "inspect/mail/field_syntax.h"
#include "inspect/mail/line_splitter.h"
#include "inspect/mail/mbox_framing.h"
#include "inspect/outlook/cfb.h"
#include "inspect/outlook/pst_ndb.h"
#include "inspect/outlook/tnef.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/encoding.h"

namespace {

// Fields that mail programs write in every mail, and that no chat log or
// note starts with: a file whose first lines are header fields is a mail
// only with one of these among them.
bool IsMailField(std::string_view name) {
  constexpr std::string_view kFields[] = {
      "from",
      "date",
      "subject",
      "message-id",
      "received",
      "return-path",
      "mime-version",
      "content-type",
      "delivered-to",
      "to",
      "cc",
      "reply-to",
      "sender",
      "in-reply-to",
      "references",
      "x-mailer",
      "user-agent",
      "dkim-signature",
      "x-gm-thrid",
      "x-mozilla-status",
      "authentication-results",
      "arc-seal",
      "content-transfer-encoding",
  };
  for (const std::string_view field : kFields) {
    if (ascii::EqualsIgnoringCase(name, field)) {
      return true;
    }
  }
  return false;
}

// The size of an .emlx's first line: decimal digits, blanks after them.
bool EmlxSize(std::string_view line, std::size_t& size) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  if (line.empty() || line.size() > 12) {
    return false;
  }
  size = 0;
  for (const char c : line) {
    if (!ascii::IsDigit(c)) {
      return false;
    }
    size = size * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

// The signatures Outlook's binary files start with: a compound file's
// ([MS-CFB] 2.2, a .msg) and TNEF's ([MS-OXTNEF] 2.1.3.1, a saved
// winmail.dat), as bytes.
constexpr std::string_view kOutlookSignatures[] = {kCompoundFileSignature, kTnefSignature};

enum class Signature { kNone, kPartly, kWhole };

Signature OutlookSignature(std::string_view start) {
  Signature found = Signature::kNone;
  for (const std::string_view signature : kOutlookSignatures) {
    if (start.starts_with(signature)) {
      return Signature::kWhole;
    }
    if (signature.starts_with(start)) {
      found = Signature::kPartly;
    }
  }
  return found;
}

}  // namespace

bool FileKindSniffer::FirstLineEnd(std::string_view start, bool at_end) {
  // A loop, not find_first_of, which looks for the two line ends with a
  // call each a byte.
  std::size_t first = std::min(searched_, start.size());
  while (first < start.size() && start[first] != '\r' && start[first] != '\n') {
    ++first;
  }
  if (first == start.size()) {
    searched_ = start.size();
    line_end_known_ = at_end;  // no line end at all
    return line_end_known_;
  }
  if (start[first] == '\r' && first + 1 == start.size() && !at_end) {
    searched_ = first;  // a CR LF, or a lone CR: the next byte tells
    return false;
  }
  line_end_ =
      start[first] == '\r' && (first + 1 == start.size() || start[first + 1] != '\n') ? '\r' : '\n';
  line_end_known_ = true;
  searched_ = first;
  return true;
}

// A file whose first lines run past what a text may be, still undecided: a
// mail if they are a mail's header fields so far (a mail or a mailbox is
// never a plain file over the limit), else a plain text.
FileKind FileKindSniffer::TooLong(std::string_view start) const {
  bool mail = fields_ > 0 && mail_field_;
  if (!mail && scanned_ < start.size()) {
    // The line being read: a mail's field that has no end in sight.
    const std::string_view line = start.substr(scanned_);
    const std::size_t name = FieldNameLength(line);
    mail = name > 0 && IsMailField(line.substr(0, name));
  }
  if (!mail) {
    return FileKind::kPlainText;
  }
  return mbox_candidate_ ? FileKind::kMbox : FileKind::kMail;
}

bool IsOutlookItem(std::string_view bytes) {
  return OutlookSignature(bytes) == Signature::kWhole;
}

FileKind FileKindSniffer::Look(std::string_view start, bool at_end, std::size_t largest) {
  if (scanned_ == 0 && utf16_read_ == 0) {
    const ByteOrderMark mark = ByteOrderMarkOf(start);
    if (mark == ByteOrderMark::kUtf16Le || mark == ByteOrderMark::kUtf16Be) {
      utf16_ = true;
      utf16_stream_ = Utf16Stream(mark == ByteOrderMark::kUtf16Be);
      utf16_read_ = SizeOf(mark);
    } else if (!at_end && (start == "\xFF" || start == "\xFE")) {
      return FileKind::kUndecided;  // the next byte tells
    }
  }
  if (utf16_) {
    // Its lines are looked at in their UTF-8, from its start.
    utf16_stream_.Append(utf8_, start.substr(std::min(utf16_read_, start.size())));
    utf16_read_ = std::max(utf16_read_, start.size());
    if (at_end) {
      utf16_stream_.End(utf8_);
    }
    start = utf8_;
  }
  if (scanned_ == 0) {
    // An Outlook data file: "!BDN", then the client's magic at offset 8.
    if (start.starts_with("!BDN") || std::string_view("!BDN").starts_with(start)) {
      if (start.size() >= kPstSignatureSize) {
        if (IsPstStart(start)) {
          return FileKind::kPst;
        }
      } else if (!at_end) {
        return FileKind::kUndecided;
      }
    }
    switch (OutlookSignature(start)) {
      case Signature::kWhole:
        return FileKind::kOutlookItem;
      case Signature::kPartly:
        if (!at_end) {
          return FileKind::kUndecided;
        }
        break;
      case Signature::kNone:
        break;
    }
    // A byte-order mark is read past; whether it stood before a mail or a
    // plain text, the lines after it say.
    if (start.starts_with(kUtf8ByteOrderMark)) {
      before_lines_ = kUtf8ByteOrderMark.size();
      scanned_ = before_lines_;
      searched_ = before_lines_;
    } else if (kUtf8ByteOrderMark.starts_with(start) && !at_end) {
      return FileKind::kUndecided;
    }
  }
  if (!line_end_known_ && !FirstLineEnd(start, at_end)) {
    return start.size() > largest ? TooLong(start) : FileKind::kUndecided;
  }
  const auto bare = [this](std::string_view line) {
    return line_end_ == '\r' ? line : WithoutCr(line);
  };
  while (true) {
    // Fed a byte at a time, a long first line is searched only once.
    const std::size_t end = start.find(line_end_, std::max(scanned_, searched_));
    searched_ = end == std::string_view::npos ? start.size() : end;
    if (end == std::string_view::npos) {
      if (at_end) {
        // The last line has no line end.
        Verdict verdict = Verdict::kUnknown;
        if (scanned_ < start.size()) {
          const std::string_view line = bare(start.substr(scanned_));
          if (scanned_ == before_lines_ && IsMboxSeparator(line)) {
            mbox_candidate_ = true;
            if (IsMboxPostmark(line)) {
              return FileKind::kMbox;
            }
          } else {
            verdict = Line(line);
          }
        }
        return KindOf(verdict, true);
      }
      // A line longer than a text may be.
      return start.size() > largest ? TooLong(start) : FileKind::kUndecided;
    }
    std::string_view line = bare(start.substr(scanned_, end - scanned_));
    if (line_end_ == '\r' && !line.empty() && line.front() == '\n') {
      line.remove_prefix(1);  // a CR LF among lone CRs
    }
    const bool first = scanned_ == before_lines_;
    scanned_ = end + 1;
    if (first && line == kMmdfSeparator) {
      mmdf_ = true;
      return FileKind::kMbox;
    }
    if (first && line.starts_with("BABYL OPTIONS:")) {
      babyl_ = true;  // Emacs writes "BABYL OPTIONS: -*- rmail -*-"
      return FileKind::kMbox;
    }
    if (first && EmlxSize(line, emlx_size_)) {
      emlx_ = true;  // a mail if the lines after it are its header fields
      continue;
    }
    if (first && IsMboxSeparator(line)) {
      mbox_candidate_ = true;
      // A writer's "From " line makes an mbox, whatever its first mail
      // holds: an empty one, or a header line without a colon.
      if (IsMboxPostmark(line)) {
        return FileKind::kMbox;
      }
      continue;
    }
    const FileKind kind = KindOf(Line(line), false);
    if (kind != FileKind::kUndecided) {
      return kind;
    }
    if (scanned_ > largest) {
      return TooLong(start);  // header fields longer than a text may be
    }
  }
}

FileKindSniffer::Verdict FileKindSniffer::Line(std::string_view line) {
  if (line.empty()) {
    return fields_ > 0 && mail_field_ ? Verdict::kMail : Verdict::kNotMail;
  }
  if (IsFieldBlank(line.front())) {
    return fields_ > 0 ? Verdict::kUnknown : Verdict::kNotMail;
  }
  const std::size_t name = FieldNameLength(line);
  if (name == 0) {
    return Verdict::kNotMail;
  }
  ++fields_;
  mail_field_ = mail_field_ || IsMailField(line.substr(0, name));
  return Verdict::kUnknown;
}

// The kind a verdict means; at the end of the file an unknown verdict is
// final: the file ended within the header fields.
FileKind FileKindSniffer::KindOf(Verdict verdict, bool at_end) const {
  if (verdict == Verdict::kUnknown && at_end) {
    verdict = fields_ > 0 && mail_field_ ? Verdict::kMail : Verdict::kNotMail;
  }
  switch (verdict) {
    case Verdict::kMail:
      return mbox_candidate_ ? FileKind::kMbox : FileKind::kMail;
    case Verdict::kNotMail:
      return FileKind::kPlainText;
    case Verdict::kUnknown:
      break;
  }
  return FileKind::kUndecided;
}
