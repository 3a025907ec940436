#include "inspect/mail/mime_structure.h"

#include <algorithm>
#include <utility>

#include "inspect/mail/container.h"
#include "inspect/text/ascii_text.h"

// What the containers produce, for the part whose header was just read.
class MimeStructure::Events final : public ContainerEvents {
 public:
  Events(MimeStructure& structure, std::string_view described, const MimeReading& reading)
      : structure_(structure), described_(described), reading_(reading) {}

  void MailInLines() override {
    auto& mails = *structure_.mails_;
    if (mails.size() > FileTextReader::kMostMailDepth) {
      structure_.Unread(UnreadReason::kTooDeep, described_, structure_.headers_.first_line(),
                        reading_);
      structure_.state_ = State::kSkip;
      return;
    }
    mails.push_back(std::make_unique<MailOrigin>());
    mails.back()->first_line = reading_.line + 1;
    structure_.StartHeaders(mails.back().get(), "text/plain", reading_);
  }

 private:
  MimeStructure& structure_;
  std::string_view described_;
  const MimeReading& reading_;
};

std::string_view MimeStructure::TextBody::Described() const {
  return filename->empty() ? std::string_view(*media_type) : std::string_view(*filename);
}

void MimeStructure::StartMail(std::size_t mbox_line, const MimeReading& reading) {
  mails_->clear();
  multiparts_->clear();
  mails_->push_back(std::make_unique<MailOrigin>());
  mails_->back()->mbox_line = mbox_line;
  mails_->back()->first_line = reading.line + 1;
  mail_started_ = false;
  StartHeaders(mails_->back().get(), "text/plain", reading);
}

void MimeStructure::EndMail(const MimeReading& reading) {
  EndPart(reading);
  if (!mails_->empty()) {
    NoteMailStart(reading);
    reading.sink.MailEnd(*mails_->front());
  }
  mails_->clear();
  multiparts_->clear();
  state_ = State::kNone;
}

void MimeStructure::NoteMailStart(const MimeReading& reading) {
  if (!mail_started_) {
    mail_started_ = true;
    reading.sink.MailStart(*mails_->front());
  }
}

bool MimeStructure::Delimiter(std::string_view line, const MimeReading& reading) {
  std::vector<Multipart>& multiparts = *multiparts_;
  if (multiparts.empty() || !line.starts_with("--")) {
    return false;
  }
  for (std::size_t level = multiparts.size(); level-- > 0;) {
    const std::string& boundary = multiparts[level].boundary;
    if (line.size() < 2 + boundary.size() || line.compare(2, boundary.size(), boundary) != 0) {
      continue;
    }
    std::string_view rest = line.substr(2 + boundary.size());
    const bool last = rest.starts_with("--");
    if (last) {
      rest.remove_prefix(2);
    }
    if (!std::all_of(rest.begin(), rest.end(), IsFieldBlank)) {
      continue;
    }
    EndPart(reading);
    const bool digest = multiparts[level].digest;
    const std::size_t mails = multiparts[level].mails;
    multiparts.resize(last ? level : level + 1);
    while (mails_->size() > mails) {
      mails_->pop_back();
    }
    if (last) {
      state_ = State::kSkip;  // the epilogue
    } else {
      StartHeaders(nullptr, digest ? "message/rfc822" : "text/plain", reading);
    }
    return true;
  }
  return false;
}

void MimeStructure::LineStart(std::string_view line, bool whole, const MimeReading& reading) {
  switch (state_) {
    case State::kNone:
    case State::kSkip:
      return;
    case State::kHeaders:
      HeaderLine(line, whole, reading);
      return;
    case State::kText:
      TextLine(line, true, whole, reading);
      return;
  }
}

void MimeStructure::LineRest(std::string_view piece, bool last, const MimeReading& reading) {
  switch (state_) {
    case State::kNone:
    case State::kSkip:
      return;
    case State::kHeaders:
      headers_.Piece(piece);
      return;
    case State::kText:
      TextLine(piece, false, last, reading);
      return;
  }
}

void MimeStructure::StartHeaders(MailOrigin* mail, std::string_view default_type,
                                 const MimeReading& reading) {
  headers_ = HeaderFields(mail, default_type, reading.line + 1);
  state_ = State::kHeaders;
}

void MimeStructure::HeaderLine(std::string_view line, bool whole, const MimeReading& reading) {
  if (headers_.Line(line)) {
    return;
  }
  EndHeaders(reading);
  if (line.empty()) {
    return;
  }
  // No header field, and no empty line before it: the body has begun (as
  // mail programs read it).
  if (state_ == State::kText) {
    TextLine(line, true, whole, reading);
  } else if (state_ == State::kHeaders) {
    HeaderLine(line, whole, reading);  // a forwarded mail whose header fields are missing
  }
}

// The header fields are read: what the body is decides how it is read.
void MimeStructure::EndHeaders(const MimeReading& reading) {
  if (headers_.origin() != nullptr && mails_->size() == 1) {
    NoteMailStart(reading);
  }
  const ContentField type = ParseContentField(headers_.content_type());
  std::string media_type = type.value;
  if (media_type.find('/') == std::string::npos) {
    media_type = headers_.default_type();  // RFC 2045 5.2: no valid type is the default
  }
  const ContentField disposition = ParseContentField(headers_.disposition());
  std::string filename(disposition.Parameter("filename"));
  if (filename.empty()) {
    filename = type.Parameter("name");
  }
  const std::string_view described = filename.empty() ? std::string_view(media_type) : filename;

  if (media_type.starts_with("multipart/") && !type.Parameter("boundary").empty()) {
    if (multiparts_->size() >= FileTextReader::kMostMultipartDepth) {
      Unread(UnreadReason::kTooDeep, described, headers_.first_line(), reading);
      state_ = State::kSkip;
      return;
    }
    multiparts_->push_back(Multipart{std::string(type.Parameter("boundary")),
                                     media_type == "multipart/digest", mails_->size()});
    state_ = State::kSkip;  // the preamble
    return;
  }
  const PartHead head{media_type, filename, IsIdentityEncoding(headers_.transfer_encoding())};
  for (const Container* container : MailContainers()) {
    if (container->Holds(head)) {
      Events events(*this, described, reading);
      container->Open(head, events);
      return;
    }
  }
  // A multipart without boundary is read as text, as is a forwarded mail in
  // base64 or quoted-printable: whatever it holds is then found as text, not
  // lost.
  const bool text = media_type.starts_with("text/") || media_type.starts_with("multipart/") ||
                    media_type.starts_with("message/rfc822") ||
                    ascii::EndsWithIgnoringCase(TrimWhitespace(filename), ".txt");
  if (!text) {
    state_ = State::kSkip;
    return;
  }
  const TransferEncoding encoding = TransferEncodingNamed(headers_.transfer_encoding());
  body_.html = media_type == "text/html";
  body_.charset_name->assign(type.Parameter("charset"));
  body_.charset = CharsetNamed(*body_.charset_name);
  body_.media_type->assign(media_type);
  body_.filename->assign(filename);
  body_.header_line = headers_.first_line();
  body_.decoder = BodyDecoder(encoding);
  if (encoding == TransferEncoding::kBase64) {
    reading.base64.Reset();
  }
  state_ = State::kText;
}

// A line of a text part (`starts`: its start, else a further piece of a
// long one; `ends`: its end is in it).
void MimeStructure::TextLine(std::string_view text, bool starts, bool ends,
                             const MimeReading& reading) {
  switch (
      body_.decoder.Line(text, starts, ends, reading.line, reading.largest_part, reading.base64)) {
    case BodyDecoder::Result::kGoing:
      return;
    case BodyDecoder::Result::kTooLarge:
      Unread(UnreadReason::kPartTooLarge, body_.Described(), body_.header_line, reading);
      break;
    case BodyDecoder::Result::kBadBase64:
      Unread(UnreadReason::kBadBase64, body_.Described(), body_.header_line, reading);
      break;
  }
  state_ = State::kSkip;
}

// The part being read ends (a boundary, the next mail, the end of the file):
// a text part is handed on.
void MimeStructure::EndPart(const MimeReading& reading) {
  if (state_ == State::kHeaders) {
    headers_.Finish();
    // A part that ends within its header fields has an empty body.
    EndHeaders(reading);
  }
  if (state_ != State::kText) {
    state_ = State::kNone;
    return;
  }
  state_ = State::kNone;
  if (!body_.decoder.Final(reading.base64)) {
    Unread(UnreadReason::kBadBase64, body_.Described(), body_.header_line, reading);
    return;
  }
  if (body_.charset == Charset::kAsciiIncompatible) {
    Unread(UnreadReason::kUnsupportedCharset, *body_.charset_name, body_.header_line, reading);
    return;
  }
  HandOn(reading);
}

void MimeStructure::HandOn(const MimeReading& reading) {
  const BodyDecoder& decoder = body_.decoder;
  const bool lines_kept = decoder.encoding() != TransferEncoding::kBase64;
  content_.Make(decoder.decoded(), body_.charset, body_.html,
                lines_kept ? decoder.line_files() : std::span<const std::size_t>(),
                decoder.first_line_or(reading.line));
  if (content_.text().empty()) {
    return;
  }
  TextPart part;
  part.text = content_.text();
  part.file_lines = content_.file_lines();
  part.mail = mails_->front().get();
  part.inner_mail = mails_->back().get();
  part.depth = mails_->size() - 1;
  part.media_type = *body_.media_type;
  part.filename = *body_.filename;
  if (body_.charset == Charset::kOther) {
    part.unknown_charset = *body_.charset_name;
  }
  reading.sink.Text(part);
}

void MimeStructure::Unread(UnreadReason why, std::string_view detail, std::size_t line,
                           const MimeReading& reading) const {
  reading.sink.Unread(why, mails_->empty() ? nullptr : mails_->front().get(), detail, line);
}
