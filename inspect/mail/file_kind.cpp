#include "inspect/mail/file_kind.h"

#include <algorithm>
#include <string>

#include "base/ascii.h"
#include "inspect/mail/header_fields.h"
#include "inspect/mail/line_splitter.h"
#include "inspect/mail/mbox_framing.h"
#include "inspect/text/ascii_text.h"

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

// The signatures Outlook's binary files start with: a compound file's
// ([MS-CFB] 2.2, a .msg) and TNEF's ([MS-OXTNEF] 2.1.3.1, a saved
// winmail.dat), as bytes.
constexpr std::string_view kOutlookSignatures[] = {
    "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1",
    "\x78\x9F\x3E\x22",
};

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

bool IsOutlookItem(std::string_view bytes) {
  return OutlookSignature(bytes) == Signature::kWhole;
}

FileKind FileKindSniffer::Look(std::string_view start, bool at_end, std::size_t largest) {
  if (scanned_ == 0) {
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
  }
  while (true) {
    // Fed a byte at a time, a long first line is searched only once.
    const std::size_t end = start.find('\n', std::max(scanned_, searched_));
    searched_ = end == std::string_view::npos ? start.size() : end;
    if (end == std::string_view::npos) {
      if (at_end) {
        // The last line has no line end.
        Verdict verdict = Verdict::kUnknown;
        if (scanned_ < start.size()) {
          const std::string_view line = WithoutCr(start.substr(scanned_));
          if (scanned_ == 0 && IsMboxSeparator(line)) {
            mbox_candidate_ = true;
          } else {
            verdict = Line(line);
          }
        }
        return KindOf(verdict, true);
      }
      // A first line longer than a text may be.
      return start.size() > largest ? FileKind::kPlainText : FileKind::kUndecided;
    }
    const std::string_view line = WithoutCr(start.substr(scanned_, end - scanned_));
    const bool first = scanned_ == 0;
    scanned_ = end + 1;
    if (first && IsMboxSeparator(line)) {
      mbox_candidate_ = true;
      continue;
    }
    const FileKind kind = KindOf(Line(line), false);
    if (kind != FileKind::kUndecided) {
      return kind;
    }
    if (scanned_ > largest) {
      return FileKind::kPlainText;  // header fields longer than a text may be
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
