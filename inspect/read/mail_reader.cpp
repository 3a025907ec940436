#include "inspect/read/mail_reader.h"

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "inspect/read/html_text.h"
#include "inspect/read/mime_decoding.h"
#include "inspect/read/mime_header.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/charset.h"

namespace {

// A line longer than this is passed on in pieces: only a line's start can
// make it a boundary, a "From " line or a header field.
constexpr std::size_t kLinePiece = std::size_t{64} << 10;
// The most kept of one header field; the rest of a longer one is dropped.
constexpr std::size_t kLongestField = std::size_t{64} << 10;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsFieldNameCharacter(char c) {
  return ascii::IsAlphanumeric(c) || c == '-' || c == '_' || c == '.';
}

// The length of the field name when `line` starts a header field
// ("Name: value", or the old "Name : value"), else 0.
std::size_t FieldNameLength(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && IsFieldNameCharacter(line[end])) {
    ++end;
  }
  std::size_t colon = end;
  while (colon < line.size() && IsBlank(line[colon])) {
    ++colon;
  }
  return end > 0 && colon < line.size() && line[colon] == ':' ? end : 0;
}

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

// Decides, from the first lines, whether a file is a mail: header fields up
// to an empty line, one of them a mail's.
class MailDetector {
 public:
  enum class Verdict { kUnknown, kMail, kNotMail };

  // One line without its line end.
  Verdict Line(std::string_view line) {
    if (line.empty()) {
      return fields_ > 0 && mail_field_ ? Verdict::kMail : Verdict::kNotMail;
    }
    if (IsBlank(line.front())) {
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

  // The file ended within the header fields.
  Verdict End() const { return fields_ > 0 && mail_field_ ? Verdict::kMail : Verdict::kNotMail; }

 private:
  std::size_t fields_ = 0;
  bool mail_field_ = false;
};

std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

// One open multipart: its boundary, and how many mails were open when it
// began (the mails opened inside one of its parts end with that part).
struct Multipart {
  std::string boundary;
  bool digest = false;  // multipart/digest: parts are message/rfc822 by default
  std::size_t mails = 0;
};

// The header fields of the entity (mail or part) being read.
struct Headers {
  bool is_mail = false;
  std::string default_type = "text/plain";
  std::size_t first_line = 0;
  std::string field;  // the field being read, unfolded
  std::string content_type;
  std::string transfer_encoding;
  std::string disposition;
  bool seen_content_type = false;
  bool seen_transfer_encoding = false;
  bool seen_disposition = false;

  // As constructed, keeping the strings' storage: a walk reads thousands of
  // small mails with one reader after another.
  void Clear() {
    is_mail = false;
    default_type = "text/plain";
    first_line = 0;
    field.clear();
    content_type.clear();
    transfer_encoding.clear();
    disposition.clear();
    seen_content_type = false;
    seen_transfer_encoding = false;
    seen_disposition = false;
  }
};

// The text part being decoded.
struct TextBody {
  enum class Encoding { kIdentity, kQuotedPrintable, kBase64 };
  Encoding encoding = Encoding::kIdentity;
  bool html = false;
  Charset charset = Charset::kAscii;
  std::string charset_name;
  std::string media_type;
  std::string filename;
  std::size_t header_line = 0;
  std::size_t first_body_line = 0;
  std::string decoded;
  // line_files[i]: file line of line i of `decoded` (identity and
  // quoted-printable only).
  std::vector<std::size_t> line_files;
  bool line_end_pending = false;
  bool started = false;  // a body line has been seen
  std::string line;      // a quoted-printable line that comes in pieces

  // As constructed, keeping the storage, as Headers::Clear.
  void Clear() {
    encoding = Encoding::kIdentity;
    html = false;
    charset = Charset::kAscii;
    charset_name.clear();
    media_type.clear();
    filename.clear();
    header_line = 0;
    first_body_line = 0;
    decoded.clear();
    line_files.clear();
    line_end_pending = false;
    started = false;
    line.clear();
  }
};

}  // namespace

class FileTextReader::Impl {
 public:
  Impl(TextSink& sink, std::size_t largest_part) : sink_(&sink), largest_(largest_part) {}

  // As constructed for another file, keeping the buffers' storage.
  void Restart(TextSink& sink, std::size_t largest_part) {
    sink_ = &sink;
    largest_ = largest_part;
    kind_ = FileKind::kUndecided;
    mbox_ = false;
    pending_.clear();
    scanned_ = 0;
    searched_ = 0;
    mbox_candidate_ = false;
    detector_ = MailDetector();
    plain_too_large_ = false;
    carry_.clear();
    carry_started_ = false;
    rest_ignored_ = false;
    line_number_ = 0;
    state_ = State::kNone;
    mails_.clear();
    mail_started_ = false;
    multiparts_.clear();
    headers_.Clear();
    body_.Clear();
    base64_.Reset();
    utf8_.clear();
    text_.clear();
    file_lines_.clear();
  }

  FileKind kind() const { return kind_; }

  void Feed(std::string_view bytes) {
    switch (kind_) {
      case FileKind::kUndecided:
        pending_.append(bytes);
        Decide(false);
        return;
      case FileKind::kPlainText:
        KeepPlain(bytes);
        return;
      case FileKind::kMail:
      case FileKind::kMbox:
        Split(bytes);
        return;
    }
  }

  void End() {
    if (kind_ == FileKind::kUndecided) {
      Decide(true);
    }
    if (kind_ == FileKind::kPlainText) {
      if (!plain_too_large_) {
        TextPart part;
        part.text = pending_;
        sink_->Text(part);
      }
      pending_.clear();
      return;
    }
    if (carry_started_ || !carry_.empty()) {
      Deliver(WithoutCr(carry_), !carry_started_);
      carry_.clear();
      carry_started_ = false;
    }
    EndMail();
  }

 private:
  enum class State { kNone, kHeaders, kText, kSkip };

  // ---- What the file is -------------------------------------------------

  void Decide(bool at_end) {
    while (kind_ == FileKind::kUndecided) {
      // Fed a byte at a time, a long first line is searched only once.
      const std::size_t end = pending_.find('\n', std::max(scanned_, searched_));
      searched_ = end == std::string::npos ? pending_.size() : end;
      if (end == std::string::npos) {
        if (at_end) {
          // The last line has no line end.
          MailDetector::Verdict verdict = MailDetector::Verdict::kUnknown;
          if (scanned_ < pending_.size()) {
            const std::string_view line = WithoutCr(std::string_view(pending_).substr(scanned_));
            if (scanned_ == 0 && line.starts_with("From ")) {
              mbox_candidate_ = true;
            } else {
              verdict = detector_.Line(line);
            }
          }
          Become(Verdict(verdict, true));
        } else if (pending_.size() > largest_) {
          Become(FileKind::kPlainText);  // a first line longer than a text may be
        }
        return;
      }
      const std::string_view line =
          WithoutCr(std::string_view(pending_).substr(scanned_, end - scanned_));
      const bool first = scanned_ == 0;
      scanned_ = end + 1;
      if (first && line.starts_with("From ")) {
        mbox_candidate_ = true;
        continue;
      }
      const FileKind kind = Verdict(detector_.Line(line), false);
      if (kind != FileKind::kUndecided) {
        Become(kind);
      } else if (scanned_ > largest_) {
        Become(FileKind::kPlainText);  // header fields longer than a text may be
      }
    }
  }

  // The kind a verdict of the detector means; at the end of the file an
  // unknown verdict is final.
  FileKind Verdict(MailDetector::Verdict verdict, bool at_end) {
    if (verdict == MailDetector::Verdict::kUnknown && at_end) {
      verdict = detector_.End();
    }
    switch (verdict) {
      case MailDetector::Verdict::kMail:
        return mbox_candidate_ ? FileKind::kMbox : FileKind::kMail;
      case MailDetector::Verdict::kNotMail:
        return FileKind::kPlainText;
      case MailDetector::Verdict::kUnknown:
        break;
    }
    return FileKind::kUndecided;
  }

  void Become(FileKind kind) {
    kind_ = kind;
    if (kind_ == FileKind::kPlainText) {
      if (pending_.size() > largest_) {
        PlainTooLarge();
      }
      return;
    }
    mbox_ = kind_ == FileKind::kMbox;
    if (!mbox_) {
      StartMail(0);
    }
    // Split leaves pending_ alone in a mail; its storage serves the next
    // file.
    Split(pending_);
    pending_.clear();
  }

  void KeepPlain(std::string_view bytes) {
    if (plain_too_large_) {
      return;
    }
    if (bytes.size() > largest_ - std::min(largest_, pending_.size())) {
      PlainTooLarge();
      return;
    }
    pending_.append(bytes);
  }

  void PlainTooLarge() {
    plain_too_large_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
    sink_->Unread(UnreadReason::kPartTooLarge, nullptr, {}, 1);
  }

  // ---- Lines --------------------------------------------------------------

  void Split(std::string_view bytes) {
    while (!bytes.empty()) {
      const void* found = std::memchr(bytes.data(), '\n', bytes.size());
      if (found == nullptr) {
        Carry(bytes);
        return;
      }
      const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
      if (carry_.empty() && !carry_started_) {
        Deliver(WithoutCr(bytes.substr(0, length)), true);
      } else {
        Carry(bytes.substr(0, length));
        Deliver(WithoutCr(carry_), !carry_started_);
        carry_.clear();
        carry_started_ = false;
      }
      bytes.remove_prefix(length + 1);
    }
  }

  // Holds the start of a line whose end has not come yet; passes a long one
  // on in pieces, keeping at least its last byte (a CR before the LF).
  void Carry(std::string_view bytes) {
    carry_.append(bytes);
    while (carry_.size() > kLinePiece) {
      Piece(std::string_view(carry_).substr(0, kLinePiece), !carry_started_);
      carry_started_ = true;
      carry_.erase(0, kLinePiece);
    }
  }

  // A whole line, or the last piece of one.
  void Deliver(std::string_view line, bool starts) {
    if (starts) {
      ++line_number_;
      // Most lines of a mail file are those of attachments that are not
      // read: they matter only as boundaries or mbox separators.
      if (state_ == State::kSkip && (line.empty() || (line[0] != '-' && line[0] != 'F'))) {
        return;
      }
      Line(line);
    } else if (state_ != State::kSkip) {
      PieceOfLine(line, true);
    }
  }

  // A piece of a long line; `starts` when it is its first.
  void Piece(std::string_view piece, bool starts) {
    if (starts) {
      ++line_number_;
      if (state_ == State::kSkip && piece[0] != '-' && piece[0] != 'F') {
        return;
      }
      LineStart(piece, false);
    } else if (state_ != State::kSkip) {
      PieceOfLine(piece, false);
    }
  }

  void Line(std::string_view line) { LineStart(line, true); }

  // The start of a line (all of it when `whole`): mbox separators and
  // boundaries first, then whatever the state makes of it.
  void LineStart(std::string_view line, bool whole) {
    rest_ignored_ = true;
    if (mbox_) {
      if (line.starts_with("From ")) {
        EndMail();
        StartMail(line_number_);
        return;
      }
      if (line.starts_with('>')) {
        const std::size_t quotes = line.find_first_not_of('>');
        if (quotes != std::string_view::npos && line.substr(quotes).starts_with("From ")) {
          line.remove_prefix(1);  // mboxrd: one level of quoting undone
        }
      }
    }
    if (!multiparts_.empty() && line.starts_with("--") && Delimiter(line)) {
      return;
    }
    rest_ignored_ = false;
    switch (state_) {
      case State::kNone:
      case State::kSkip:
        return;
      case State::kHeaders:
        HeaderLine(line, whole);
        return;
      case State::kText:
        TextLine(line, true, whole);
        return;
    }
  }

  void PieceOfLine(std::string_view piece, bool last) {
    if (rest_ignored_) {
      return;
    }
    switch (state_) {
      case State::kNone:
      case State::kSkip:
        return;
      case State::kHeaders:
        AppendToField(piece);
        return;
      case State::kText:
        TextLine(piece, false, last);
        return;
    }
  }

  // Whether `line` is a delimiter of an open multipart ("--boundary", or
  // "--boundary--" after its last part, either followed by blanks only), and
  // if so acts on it. The innermost multipart is tried first, and a boundary
  // must match whole, so one that begins another ends nothing of it.
  bool Delimiter(std::string_view line) {
    for (std::size_t level = multiparts_.size(); level-- > 0;) {
      const std::string& boundary = multiparts_[level].boundary;
      if (line.size() < 2 + boundary.size() || line.compare(2, boundary.size(), boundary) != 0) {
        continue;
      }
      std::string_view rest = line.substr(2 + boundary.size());
      const bool last = rest.starts_with("--");
      if (last) {
        rest.remove_prefix(2);
      }
      if (!std::all_of(rest.begin(), rest.end(), IsBlank)) {
        continue;
      }
      EndPart();
      const Multipart multipart = multiparts_[level];
      multiparts_.resize(last ? level : level + 1);
      while (mails_.size() > multipart.mails) {
        mails_.pop_back();
      }
      if (last) {
        state_ = State::kSkip;  // the epilogue
      } else {
        StartHeaders(false, multipart.digest ? "message/rfc822" : "text/plain");
      }
      return true;
    }
    return false;
  }

  // ---- Mails and header fields ---------------------------------------------

  void StartMail(std::size_t mbox_line) {
    mails_.clear();
    multiparts_.clear();
    mails_.push_back(std::make_unique<MailOrigin>());
    mails_.back()->mbox_line = mbox_line;
    mails_.back()->first_line = line_number_ + 1;
    mail_started_ = false;
    StartHeaders(true, "text/plain");
  }

  void EndMail() {
    EndPart();
    if (!mails_.empty()) {
      NoteMailStart();
      sink_->MailEnd(*mails_.front());
    }
    mails_.clear();
    multiparts_.clear();
    state_ = State::kNone;
  }

  void NoteMailStart() {
    if (!mail_started_) {
      mail_started_ = true;
      sink_->MailStart(*mails_.front());
    }
  }

  void StartHeaders(bool is_mail, std::string_view default_type) {
    headers_.Clear();
    headers_.is_mail = is_mail;
    headers_.default_type = default_type;
    headers_.first_line = line_number_ + 1;
    state_ = State::kHeaders;
  }

  void HeaderLine(std::string_view line, bool whole) {
    if (line.empty()) {
      EndField();
      EndHeaders();
      return;
    }
    if (IsBlank(line.front())) {
      AppendToField(line);  // a folded field goes on
      return;
    }
    if (FieldNameLength(line) == 0) {
      // No header field, and no empty line before it: the body has begun
      // (as mail programs read it).
      EndField();
      EndHeaders();
      LineStartInBody(line, whole);
      return;
    }
    EndField();
    AppendToField(line);
  }

  void LineStartInBody(std::string_view line, bool whole) {
    if (state_ == State::kText) {
      TextLine(line, true, whole);
    } else if (state_ == State::kHeaders) {
      HeaderLine(line, whole);  // a forwarded mail whose header fields are missing
    }
  }

  void AppendToField(std::string_view text) {
    headers_.field.append(
        text.substr(0, kLongestField - std::min(kLongestField, headers_.field.size())));
  }

  void EndField() {
    std::string& field = headers_.field;
    const std::size_t colon = field.find(':');
    if (colon == std::string::npos) {
      field.clear();
      return;
    }
    const std::string_view name = TrimWhitespace(std::string_view(field).substr(0, colon));
    const std::string_view value = TrimWhitespace(std::string_view(field).substr(colon + 1));
    const auto keep_first = [&](bool& seen, std::string& into, std::string_view text) {
      if (!seen) {
        seen = true;
        into = text;
      }
    };
    if (ascii::EqualsIgnoringCase(name, "content-type")) {
      keep_first(headers_.seen_content_type, headers_.content_type, value);
    } else if (ascii::EqualsIgnoringCase(name, "content-transfer-encoding")) {
      keep_first(headers_.seen_transfer_encoding, headers_.transfer_encoding, value);
    } else if (ascii::EqualsIgnoringCase(name, "content-disposition")) {
      keep_first(headers_.seen_disposition, headers_.disposition, value);
    } else if (headers_.is_mail) {
      MailOrigin& origin = *mails_.back();
      if (ascii::EqualsIgnoringCase(name, "date") && origin.date.empty()) {
        origin.date = value;
      } else if (ascii::EqualsIgnoringCase(name, "from") && origin.from.empty()) {
        origin.from = DecodeEncodedWords(value);
      } else if (ascii::EqualsIgnoringCase(name, "subject") && origin.subject.empty()) {
        origin.subject = DecodeEncodedWords(value);
      } else if (ascii::EqualsIgnoringCase(name, "message-id") && origin.message_id.empty()) {
        origin.message_id = value;
      } else if (ascii::EqualsIgnoringCase(name, "in-reply-to") && origin.in_reply_to.empty()) {
        const std::vector<std::string> ids = MessageIds(value);
        origin.in_reply_to = ids.empty() ? std::string(value) : ids.front();
      } else if (ascii::EqualsIgnoringCase(name, "references") && origin.references.empty()) {
        origin.references = MessageIds(value);
      }
    }
    field.clear();
  }

  // The header fields are read: what the body is decides how it is read.
  void EndHeaders() {
    if (headers_.is_mail && mails_.size() == 1) {
      NoteMailStart();
    }
    const ContentField type = ParseContentField(headers_.content_type);
    std::string media_type = type.value;
    if (media_type.find('/') == std::string::npos) {
      media_type = headers_.default_type;  // RFC 2045 5.2: no valid type is the default
    }
    std::string encoding(TrimWhitespace(headers_.transfer_encoding));
    std::transform(encoding.begin(), encoding.end(), encoding.begin(), ascii::ToLower);
    const bool identity =
        encoding.empty() || encoding == "7bit" || encoding == "8bit" || encoding == "binary";
    const ContentField disposition = ParseContentField(headers_.disposition);
    std::string filename(disposition.Parameter("filename"));
    if (filename.empty()) {
      filename = type.Parameter("name");
    }
    const std::string_view described = filename.empty() ? std::string_view(media_type) : filename;

    if (media_type.starts_with("multipart/") && !type.Parameter("boundary").empty()) {
      if (multiparts_.size() >= kMostMultipartDepth) {
        Unread(UnreadReason::kTooDeep, described, headers_.first_line);
        state_ = State::kSkip;
        return;
      }
      multiparts_.push_back(Multipart{std::string(type.Parameter("boundary")),
                                      media_type == "multipart/digest", mails_.size()});
      state_ = State::kSkip;  // the preamble
      return;
    }
    if (identity && (media_type == "message/rfc822" || media_type == "message/global" ||
                     media_type == "message/news")) {
      if (mails_.size() > kMostMailDepth) {
        Unread(UnreadReason::kTooDeep, described, headers_.first_line);
        state_ = State::kSkip;
        return;
      }
      mails_.push_back(std::make_unique<MailOrigin>());
      mails_.back()->first_line = line_number_ + 1;
      StartHeaders(true, "text/plain");
      return;
    }
    // A multipart without boundary is read as text, as is a forwarded mail
    // in base64 or quoted-printable: whatever it holds is then found as
    // text, not lost.
    const bool text = media_type.starts_with("text/") || media_type.starts_with("multipart/") ||
                      media_type.starts_with("message/rfc822") ||
                      ascii::EndsWithIgnoringCase(TrimWhitespace(filename), ".txt");
    if (!text) {
      state_ = State::kSkip;
      return;
    }
    body_.Clear();
    body_.encoding = encoding == "base64"             ? TextBody::Encoding::kBase64
                     : encoding == "quoted-printable" ? TextBody::Encoding::kQuotedPrintable
                                                      : TextBody::Encoding::kIdentity;
    body_.html = media_type == "text/html";
    body_.charset_name = type.Parameter("charset");
    body_.charset = CharsetNamed(body_.charset_name);
    body_.media_type = media_type;
    body_.filename = std::move(filename);
    body_.header_line = headers_.first_line;
    body_.first_body_line = line_number_ + 1;
    if (body_.encoding == TextBody::Encoding::kBase64) {
      base64_.Reset();
    }
    state_ = State::kText;
  }

  void Unread(UnreadReason why, std::string_view detail, std::size_t line) {
    sink_->Unread(why, mails_.empty() ? nullptr : mails_.front().get(), detail, line);
  }

  std::string_view Described() const {
    return body_.filename.empty() ? std::string_view(body_.media_type) : body_.filename;
  }

  // ---- Text parts ------------------------------------------------------------

  // A line of a text part (`starts`: its start, else a further piece of a
  // long one; `ends`: its end is in it).
  void TextLine(std::string_view text, bool starts, bool ends) {
    if (starts && !body_.started) {
      body_.started = true;
      body_.first_body_line = line_number_;
      body_.line_files.assign(1, line_number_);
    }
    switch (body_.encoding) {
      case TextBody::Encoding::kBase64:
        if (!base64_.Update(text, body_.decoded)) {
          Unread(UnreadReason::kBadBase64, Described(), body_.header_line);
          DropBody();
          return;
        }
        break;
      case TextBody::Encoding::kIdentity:
        if (starts) {
          PendingLineEnd();
        }
        body_.decoded.append(text);
        body_.line_end_pending = ends;
        break;
      case TextBody::Encoding::kQuotedPrintable:
        if (starts) {
          PendingLineEnd();
          body_.line.clear();
        }
        if (!ends || !body_.line.empty()) {
          body_.line.append(text);
          if (body_.line.size() > 3 * largest_ + 3) {
            TooLarge();
            return;
          }
          if (!ends) {
            return;
          }
          text = body_.line;
        }
        {
          const std::size_t before = body_.decoded.size();
          const bool soft = AppendQuotedPrintableLine(text, body_.decoded);
          body_.line_end_pending = !soft;
          // Encoded line ends (=0A) start lines on this same file line.
          for (std::size_t at = body_.decoded.find('\n', before); at != std::string::npos;
               at = body_.decoded.find('\n', at + 1)) {
            body_.line_files.push_back(line_number_);
          }
        }
        break;
    }
    if (body_.decoded.size() > largest_) {
      TooLarge();
    }
  }

  void PendingLineEnd() {
    if (body_.line_end_pending) {
      body_.decoded.push_back('\n');
      body_.line_files.push_back(line_number_);
      body_.line_end_pending = false;
    }
  }

  void TooLarge() {
    Unread(UnreadReason::kPartTooLarge, Described(), body_.header_line);
    DropBody();
  }

  void DropBody() {
    body_.Clear();
    state_ = State::kSkip;
  }

  // The part being read ends (a boundary, the next mail, the end of the
  // file): a text part is handed on.
  void EndPart() {
    if (state_ == State::kHeaders) {
      EndField();
      // A part that ends within its header fields has an empty body.
      EndHeaders();
    }
    if (state_ != State::kText) {
      state_ = State::kNone;
      return;
    }
    state_ = State::kNone;
    if (body_.encoding == TextBody::Encoding::kBase64 && !base64_.Final(body_.decoded)) {
      Unread(UnreadReason::kBadBase64, Described(), body_.header_line);
      body_.Clear();
      return;
    }
    if (body_.charset == Charset::kAsciiIncompatible) {
      Unread(UnreadReason::kUnsupportedCharset, body_.charset_name, body_.header_line);
      body_.Clear();
      return;
    }
    HandOn();
    body_.Clear();
  }

  void HandOn() {
    utf8_.clear();
    AppendAsUtf8(utf8_, body_.decoded, body_.charset);
    // Each line of the decoded bytes is a line of the UTF-8 text unless the
    // charset (UTF-16) changed what a line end is.
    const auto count_lf = [](std::string_view text) {
      return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    if (body_.encoding == TextBody::Encoding::kBase64 ||
        body_.line_files.size() != count_lf(utf8_) + 1) {
      body_.line_files.assign(1, body_.started ? body_.first_body_line : line_number_);
    }
    // LF line ends only: CR LF becomes LF, and a lone CR (a line end to the
    // report parser) LF, on the file line of the line it ends. Line ends are
    // looked for with memchr: most parts are long runs of plain text.
    text_.clear();
    text_.reserve(utf8_.size());
    file_lines_.clear();
    std::size_t source_line = 0;
    const auto file_line = [&](std::size_t index) {
      return index < body_.line_files.size() ? body_.line_files[index] : body_.line_files.front();
    };
    file_lines_.push_back(file_line(0));
    const bool has_cr = std::memchr(utf8_.data(), '\r', utf8_.size()) != nullptr;
    const char* at = utf8_.data();
    const char* const end = at + utf8_.size();
    while (at < end) {
      const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
      line_end = line_end == nullptr ? end : line_end;
      if (!has_cr) {
        text_.append(at, line_end);
      } else {
        for (const char* c = at; c < line_end; ++c) {
          if (*c != '\r') {
            text_.push_back(*c);
          } else if (c + 1 < line_end || line_end == end) {
            text_.push_back('\n');  // a lone CR, not the CR of a CR LF
            file_lines_.push_back(file_line(source_line));
          }
        }
      }
      if (line_end < end) {
        text_.push_back('\n');
        file_lines_.push_back(file_line(++source_line));
      }
      at = line_end + 1;
    }
    if (body_.html) {
      std::vector<std::size_t> source_lines;
      std::string text = TextFromHtml(text_, &source_lines);
      std::vector<std::size_t> file_lines;
      file_lines.reserve(source_lines.size());
      for (const std::size_t line : source_lines) {
        file_lines.push_back(file_lines_[std::min(line, file_lines_.size() - 1)]);
      }
      text_ = std::move(text);
      file_lines_ = std::move(file_lines);
    }
    if (text_.empty()) {
      return;
    }
    TextPart part;
    part.text = text_;
    part.file_lines = file_lines_;
    part.mail = mails_.front().get();
    part.inner_mail = mails_.back().get();
    part.depth = mails_.size() - 1;
    part.media_type = body_.media_type;
    part.filename = body_.filename;
    if (body_.charset == Charset::kOther) {
      part.unknown_charset = body_.charset_name;
    }
    sink_->Text(part);
  }

  TextSink* sink_;
  std::size_t largest_;
  FileKind kind_ = FileKind::kUndecided;
  bool mbox_ = false;

  // Before the kind is known, and for a plain text: the file's bytes.
  std::string pending_;
  std::size_t scanned_ = 0;   // the lines before it have been looked at
  std::size_t searched_ = 0;  // no line end before it
  bool mbox_candidate_ = false;
  MailDetector detector_;
  bool plain_too_large_ = false;

  std::string carry_;
  bool carry_started_ = false;   // part of carry_'s line was passed on already
  bool rest_ignored_ = false;    // the line's start was a separator: its other pieces are not read
  std::size_t line_number_ = 0;  // of the line being read

  State state_ = State::kNone;
  std::vector<std::unique_ptr<MailOrigin>> mails_;  // the file's mail, then forwarded ones in it
  bool mail_started_ = false;
  std::vector<Multipart> multiparts_;
  Headers headers_;
  TextBody body_;
  Base64Decoder base64_;
  std::string utf8_;
  std::string text_;
  std::vector<std::size_t> file_lines_;
};

namespace {

// The innermost Reuse of this thread. A plain pointer: a thread_local with a
// destructor is not safe in every runtime (mingw-w64's frees its storage
// before running it), so the Reuse, an ordinary object, owns what is kept.
thread_local FileTextReader::Reuse* current_reuse = nullptr;

}  // namespace

FileTextReader::Reuse::Reuse() : outer_(current_reuse) {
  current_reuse = this;
}

// Unlinked wherever it stands: a Reuse that is a member of an object need
// not end in the order it began.
FileTextReader::Reuse::~Reuse() {
  for (Reuse** link = &current_reuse; *link != nullptr; link = &(*link)->outer_) {
    if (*link == this) {
      *link = outer_;
      return;
    }
  }
}

FileTextReader::FileTextReader(TextSink& sink, std::size_t largest_part) : largest_(largest_part) {
  if (current_reuse != nullptr && current_reuse->spare_) {
    impl_ = std::move(current_reuse->spare_);
    impl_->Restart(sink, largest_part);
  } else {
    impl_ = std::make_unique<Impl>(sink, largest_part);
  }
}

namespace {
class NoSink : public TextSink {
 public:
  void Text(const TextPart&) override {}
  void Unread(UnreadReason, const MailOrigin*, std::string_view, std::size_t) override {}
};
NoSink no_sink;
}  // namespace

FileTextReader::FileTextReader(std::size_t largest_part)
    : impl_(std::make_unique<Impl>(no_sink, largest_part)), largest_(largest_part) {}

void FileTextReader::Start(TextSink& sink) {
  impl_->Restart(sink, largest_);
}

FileTextReader::~FileTextReader() {
  if (current_reuse != nullptr) {
    current_reuse->spare_ = std::move(impl_);
  }
}

void FileTextReader::Feed(std::string_view bytes) {
  impl_->Feed(bytes);
}

void FileTextReader::End() {
  impl_->End();
}

FileKind FileTextReader::kind() const {
  return impl_->kind();
}

std::size_t FileLineOf(const TextPart& part, std::size_t line) {
  if (part.file_lines.empty() || line == 0) {
    return line;
  }
  return part.file_lines[std::min(line, part.file_lines.size()) - 1];
}
