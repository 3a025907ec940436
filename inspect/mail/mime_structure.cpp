#include "inspect/mail/mime_structure.h"

#include <algorithm>
#include <string>
#include <utility>

#include "inspect/mail/container.h"
#include "inspect/mail/html_text.h"
#include "inspect/mail/line_splitter.h"
#include "inspect/mail/mail_limits.h"
#include "inspect/mail/part_kinds.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/encoding.h"

// What the containers produce, for the part whose header was just read.
class MimeStructure::Events final : public ContainerEvents {
 public:
  Events(MimeStructure& structure, const Container& container, const ContentField& type,
         std::string_view media_type, std::string_view filename, const MimeReading& reading)
      : structure_(structure),
        container_(container),
        type_(type),
        media_type_(media_type),
        filename_(filename),
        reading_(reading) {}

  void MailInLines() override {
    auto& mails = *structure_.mail_.mails;
    if (PastDepth(structure_.MailLevels())) {
      structure_.Unread(UnreadReason::kTooDeep, filename_.empty() ? media_type_ : filename_,
                        structure_.headers_.first_line(), reading_);
      structure_.mail_.state = State::kSkip;
      return;
    }
    mails.push_back(std::make_unique<MailOrigin>());
    mails.back()->first_line = reading_.line + 1;
    structure_.StartHeaders(mails.back().get(), "text/plain", reading_);
  }

  void BodyBytes() override {
    structure_.StartBody(type_, media_type_, filename_, &container_, reading_);
  }

 private:
  MimeStructure& structure_;
  const Container& container_;
  const ContentField& type_;
  std::string_view media_type_;
  std::string_view filename_;
  const MimeReading& reading_;
};

// What a container that reads bytes produces, for the part it holds: its
// mails end with the part, and nothing deeper than the limit is read. For a
// whole file (ReadItem) the mails it begins are the file's.
class MimeStructure::Output final : public ContainerOutput {
 public:
  Output(MimeStructure& structure, const MimeReading& reading)
      : structure_(structure), reading_(reading), mails_at_start_(structure.mail_.mails->size()) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The container is done: the mails it left open end.
  void Close() {
    while (structure_.mail_.mails->size() > mails_at_start_) {
      EndOne();
    }
  }

  MailOrigin* BeginMail() override {
    Settle();
    auto& mails = *structure_.mail_.mails;
    if (ignored_ > 0 || PastDepth(structure_.MailLevels())) {
      if (ignored_ == 0) {
        Unread(UnreadReason::kTooDeep, structure_.body_.Described());
      }
      ++ignored_;
      return nullptr;
    }
    mails.push_back(std::make_unique<MailOrigin>());
    mails.back()->first_line = structure_.body_.header_line;
    return mails.back().get();
  }

  void EndMail() override {
    Settle();
    if (ignored_ > 0) {
      --ignored_;
    } else if (structure_.mail_.mails->size() > mails_at_start_) {
      EndOne();
    }
  }

  void Text(const ContainedText& text) override {
    if (ignored_ == 0 && HasMail()) {
      Settle();
      structure_.HandOnContained(text, reading_);
    }
  }

  void Entity(std::string_view bytes, bool own_mail) override;

  void Unread(UnreadReason why, std::string_view detail) override {
    if (ignored_ > 0) {
      return;
    }
    if (!HasMail()) {
      return;
    }
    Settle();
    structure_.Unread(why, detail, structure_.body_.header_line, reading_);
  }

  std::string_view part_name() const override { return structure_.body_.Described(); }

  PartHead part_head() const override {
    return {*structure_.body_.media_type, *structure_.body_.filename, true};
  }

  WorkBudget& budget() override {
    return reading_.budget != nullptr ? *reading_.budget : structure_.own_budget_;
  }

 private:
  // The file's mail has its origin once the container's next call comes.
  void Settle() { structure_.NoteMailStart(reading_); }

  // A whole file whose container hands on a text or names a problem before
  // it begins a mail: they are the file's mail's all the same.
  bool HasMail() { return structure_.FileMail() != nullptr || BeginMail() != nullptr; }

  void EndOne() {
    auto& mails = *structure_.mail_.mails;
    if (mails.size() == 1 && structure_.enclosing_ == nullptr) {
      Settle();
      reading_.sink.MailEnd(*mails.front());
      structure_.mail_.started = false;
    }
    mails.pop_back();
  }

  MimeStructure& structure_;
  const MimeReading& reading_;
  std::size_t mails_at_start_;
  std::size_t ignored_ = 0;  // mails begun beyond the depth limit, not yet ended
};

void MimeStructure::Output::Entity(std::string_view bytes, bool own_mail) {
  Settle();
  if (ignored_ > 0) {
    return;
  }
  // Entities within entities are bounded as mails within mails are, even
  // where none of them is a mail of its own (signed content signed again).
  if (PastDepth(structure_.EntityLevels() + 1) ||
      (own_mail && PastDepth(structure_.MailLevels()))) {
    Unread(UnreadReason::kTooDeep, structure_.body_.Described());
    return;
  }
  // Its lines are read once: their cost is their size.
  if (!budget().Spend(bytes.size())) {
    Unread(UnreadReason::kOverFormatLimit,
           std::string(structure_.body_.Described()) + ": " + std::string(WorkBudget::kSpent));
    return;
  }
  // Its lines are all counted as the line of the part that holds it.
  const MimeReading reading{reading_.sink,       reading_.largest_part,
                            reading_.base64,     structure_.body_.header_line,
                            reading_.containers, &budget()};
  MimeStructure nested;
  nested.enclosing_ = &structure_;
  nested.StartEntity(own_mail, reading);
  nested.ReadLines(bytes, reading);
  nested.EndMail(reading);
}

// Lines held in memory, all on the file line of `reading`: read as a
// file's are, with no mailbox framing around them.
void MimeStructure::ReadLines(std::string_view bytes, MimeReading reading) {
  // A mail saved with a byte-order mark (an attached .eml a Windows editor
  // wrote) is a mail all the same; one saved in UTF-16 is read as the UTF-8
  // it stands for.
  const ByteOrderMark mark = ByteOrderMarkOf(bytes);
  std::string utf8;
  if (mark == ByteOrderMark::kUtf16Le || mark == ByteOrderMark::kUtf16Be) {
    utf8 = Utf8FromUtf16(bytes.substr(SizeOf(mark)), mark == ByteOrderMark::kUtf16Be);
    bytes = utf8;
  } else {
    bytes = WithoutUtf8ByteOrderMark(bytes);
  }
  LineSplitter splitter;
  MailLines::Routing routing;
  MailLines lines(*this, routing, reading, false);
  splitter.Feed(bytes, lines);
  splitter.End(lines);
  lines.End();
}

namespace {

// A message/partial piece as the vendor finds its fellows: the id the
// pieces share, its number and how many there are (only the last piece
// need say).
std::string PartialDescribed(const ContentField& type) {
  const std::string_view total = type.Parameter("total");
  return "message/partial: id " + std::string(type.Parameter("id")) + ", number " +
         std::string(type.Parameter("number")) + " of " +
         (total.empty() ? std::string("a total not given") : std::string(total)) +
         "; the pieces are not joined";
}

}  // namespace

std::string_view MimeStructure::TextBody::Described() const {
  return filename->empty() ? std::string_view(*media_type) : std::string_view(*filename);
}

void MimeStructure::StartMail(std::size_t mbox_line, const MimeReading& reading) {
  mail_ = {};
  mail_.mails->push_back(std::make_unique<MailOrigin>());
  mail_.mails->back()->mbox_line = mbox_line;
  mail_.mails->back()->first_line = reading.line + 1;
  StartHeaders(mail_.mails->back().get(), "text/plain", reading);
}

void MimeStructure::SkipMailLine(const MimeReading& reading) {
  if (mail_.mails->size() == 1 && mail_.state == State::kHeaders) {
    mail_.mails->back()->first_line = reading.line + 1;
    StartHeaders(mail_.mails->back().get(), "text/plain", reading);
  }
}

void MimeStructure::EndMail(const MimeReading& reading) {
  EndPart(reading);
  if (!mail_.mails->empty() && enclosing_ == nullptr) {
    NoteMailStart(reading);
    reading.sink.MailEnd(*mail_.mails->front());
  }
  mail_ = {};
}

void MimeStructure::StartEntity(bool own_mail, const MimeReading& reading) {
  mail_ = {};
  mail_.started = true;  // only the file's own mails are counted
  MailOrigin* mail = nullptr;
  if (own_mail) {
    mail_.mails->push_back(std::make_unique<MailOrigin>());
    mail = mail_.mails->back().get();
    mail->first_line = reading.line;
  }
  StartHeaders(mail, "text/plain", reading);
}

void MimeStructure::ReadItem(const Container& container, std::string_view bytes,
                             std::string_view described, const MimeReading& reading) {
  ReadProduced(described, reading, [&](ContainerOutput& output) { container.Read(bytes, output); });
}

void MimeStructure::ReadProduced(std::string_view described, const MimeReading& reading,
                                 const std::function<void(ContainerOutput&)>& produce) {
  mail_ = {};
  body_ = {};
  body_.media_type->assign(described);
  body_.header_line = reading.line;
  Output output(*this, reading);
  produce(output);
  output.Close();
  mail_ = {};
}

void MimeStructure::UnreadItem(UnreadReason why, std::string_view detail,
                               const MimeReading& reading) {
  mail_ = {};
  mail_.mails->push_back(std::make_unique<MailOrigin>());
  mail_.mails->back()->first_line = reading.line;
  NoteMailStart(reading);
  Unread(why, detail, reading.line, reading);
  reading.sink.MailEnd(*mail_.mails->front());
  mail_ = {};
}

MailOrigin* MimeStructure::FileMail() const {
  if (enclosing_ != nullptr) {
    return enclosing_->FileMail();
  }
  return mail_.mails->empty() ? nullptr : mail_.mails->front().get();
}

MailOrigin* MimeStructure::InnerMail() const {
  if (!mail_.mails->empty()) {
    return mail_.mails->back().get();
  }
  return enclosing_ == nullptr ? nullptr : enclosing_->InnerMail();
}

std::size_t MimeStructure::MailLevels() const {
  return (enclosing_ == nullptr ? 0 : enclosing_->MailLevels()) + mail_.mails->size();
}

std::size_t MimeStructure::EntityLevels() const {
  return enclosing_ == nullptr ? 0 : enclosing_->EntityLevels() + 1;
}

void MimeStructure::NoteMailStart(const MimeReading& reading) {
  if (!mail_.started && enclosing_ == nullptr && !mail_.mails->empty()) {
    mail_.started = true;
    reading.sink.MailStart(*mail_.mails->front());
  }
}

// Delimiter's work, for a line that starts with "--" inside a multipart.
bool MimeStructure::EndsPart(std::string_view line, const MimeReading& reading) {
  std::vector<Multipart>& multiparts = *mail_.multiparts;
  for (std::size_t level = multiparts.size(); level-- > mail_.multipart_floor;) {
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
    while (mail_.mails->size() > mails) {
      mail_.mails->pop_back();
    }
    if (last) {
      mail_.state = State::kSkip;  // the epilogue
    } else {
      StartHeaders(nullptr, digest ? "message/rfc822" : "text/plain", reading);
    }
    return true;
  }
  return false;
}

void MimeStructure::StartHeaders(MailOrigin* mail, std::string_view default_type,
                                 const MimeReading& reading) {
  headers_ = HeaderFields(mail, default_type, reading.line + 1);
  mail_.state = State::kHeaders;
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
  if (mail_.state == State::kText) {
    TextLine(line, true, whole, reading);
  } else if (mail_.state == State::kHeaders) {
    HeaderLine(line, whole, reading);  // a forwarded mail whose header fields are missing
  }
}

// The header fields are read: what the body is decides how it is read.
void MimeStructure::EndHeaders(const MimeReading& reading) {
  if (headers_.origin() != nullptr && mail_.mails->size() == 1) {
    NoteMailStart(reading);  // nothing within an entity: only the file's mails are counted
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
  if (media_type.starts_with("multipart/") && !type.Parameter("boundary").empty()) {
    if (mail_.multiparts->size() >= mail::kMostMultipartDepth) {
      Unread(UnreadReason::kTooDeep, filename.empty() ? media_type : filename,
             headers_.first_line(), reading);
      mail_.state = State::kSkip;
      return;
    }
    mail_.multiparts->push_back(Multipart{std::string(type.Parameter("boundary")),
                                          media_type == "multipart/digest", mail_.mails->size()});
    mail_.state = State::kSkip;  // the preamble
    return;
  }
  const PartHead head{media_type, filename, IsIdentityEncoding(headers_.transfer_encoding())};
  for (const Container* container : reading.containers) {
    if (container->Holds(head)) {
      Events events(*this, *container, type, media_type, filename, reading);
      container->Open(head, events);
      return;
    }
  }
  // A piece of a mail split over several mails (RFC 2046 5.2.2): its text
  // is cut where the sender's program cut it, so a report in it may be cut
  // too and would be read as a faulty one. The pieces are not joined: each
  // is named with what finds its fellows.
  if (media_type == "message/partial") {
    Unread(UnreadReason::kNotRead, PartialDescribed(type), headers_.first_line(), reading);
    mail_.state = State::kSkip;
    return;
  }
  // A forwarded mail in base64 or quoted-printable is decoded, then read as
  // a mail, as mail programs do.
  if (media_type == "message/rfc822" || media_type == "message/global" ||
      media_type == "message/news") {
    StartBody(type, media_type, filename, nullptr, reading);
    body_.mail = true;
    return;
  }
  // A multipart without boundary is read as text: whatever it holds is then
  // found as text, not lost. So are the other message/* types (a delivery
  // status): header fields and text.
  const bool text = media_type.starts_with("text/") || media_type.starts_with("multipart/") ||
                    media_type.starts_with("message/") ||
                    ascii::EndsWithIgnoringCase(TrimWhitespace(filename), ".txt");
  if (!text) {
    // The containers the reader was given include none that reads a part
    // by its bytes: named, never passed over in silence.
    Unread(UnreadReason::kNotRead, filename.empty() ? std::string_view(media_type) : filename,
           headers_.first_line(), reading);
    mail_.state = State::kSkip;
    return;
  }
  StartBody(type, media_type, filename, nullptr, reading);
}

// A body that is read: a text part's, or the bytes of `container`'s part.
void MimeStructure::StartBody(const ContentField& type, std::string_view media_type,
                              std::string_view filename, const Container* container,
                              const MimeReading& reading) {
  const TransferEncoding encoding = TransferEncodingNamed(headers_.transfer_encoding());
  // A fresh value (its buffers keep their storage), then the names copied in.
  body_ = TextBody{
      .html = media_type == "text/html",
      .charset = CharsetNamed(type.Parameter("charset")),
      .charset_name = {},
      .media_type = {},
      .filename = {},
      .header_line = headers_.first_line(),
      .largest = container == nullptr ? reading.largest_part
                                      : std::max(container->largest_body(), reading.largest_part),
      .decoder = BodyDecoder(encoding),
      .container = container,
      .looked_at = false,
      .mail = false,
      .uu_lines = encoding == TransferEncoding::kIdentity && container == nullptr,
      .uu = {},
  };
  body_.charset_name->assign(type.Parameter("charset"));
  body_.media_type->assign(media_type);
  body_.filename->assign(filename);
  if (encoding == TransferEncoding::kBase64) {
    reading.base64.Reset();
  }
  mail_.state = State::kText;
}

// The container sees the body's first bytes (all of it when `whole`) and
// says what becomes of it: held for it, read as a text part, passed over,
// or named now, the rest passed over rather than held. False when it is
// not read on.
bool MimeStructure::LookAtFirstBytes(bool whole, const MimeReading& reading) {
  body_.looked_at = true;
  const PartHead head{*body_.media_type, *body_.filename,
                      body_.decoder.encoding() == TransferEncoding::kIdentity};
  const Container::FirstLook look = body_.container->Look(body_.decoder.decoded(), whole, head);
  switch (look.verdict) {
    case Container::FirstLook::Verdict::kHold:
      if (look.largest != 0) {
        body_.largest = look.largest;
      }
      return true;
    case Container::FirstLook::Verdict::kText:
      // A log sent as application/octet-stream, a page saved as HTML: read
      // as a text part, whatever its type or name.
      body_.container = nullptr;
      body_.html = look.html;
      body_.largest = reading.largest_part;
      return true;
    case Container::FirstLook::Verdict::kPassOver:
      break;
    case Container::FirstLook::Verdict::kName:
      Unread(look.reason,
             look.detail.empty() ? std::string(body_.Described())
                                 : std::string(body_.Described()) + ": " + std::string(look.detail),
             body_.header_line, reading);
      break;
  }
  mail_.state = State::kSkip;
  return false;
}

// A text part that cannot be read is named, and the rest of it passed over.
void MimeStructure::DropBody(BodyDecoder::Result why, const MimeReading& reading) {
  // What was decoded before the fault is read.
  EndPieces(why == BodyDecoder::Result::kTooLarge, reading);
  switch (why) {
    case BodyDecoder::Result::kGoing:
      return;
    case BodyDecoder::Result::kTooLarge:
      // Over a limit a container set for its format (an archive, an
      // Outlook item over 64 MiB), or over the part size limit.
      Unread(body_.container != nullptr && body_.container->largest_body() > reading.largest_part
                 ? UnreadReason::kOverFormatLimit
                 : UnreadReason::kPartTooLarge,
             body_.Described(), body_.header_line, reading);
      break;
    case BodyDecoder::Result::kBadBase64:
      Unread(UnreadReason::kBadBase64, body_.Described(), body_.header_line, reading);
      break;
  }
  mail_.state = State::kSkip;
}

// The part being read ends (a boundary, the next mail, the end of the file):
// a text part is handed on.
void MimeStructure::EndPart(const MimeReading& reading) {
  if (mail_.state == State::kHeaders) {
    headers_.Finish();
    // A part that ends within its header fields has an empty body.
    EndHeaders(reading);
  }
  if (mail_.state != State::kText) {
    mail_.state = State::kNone;
    return;
  }
  mail_.state = State::kNone;
  if (!body_.decoder.Final(reading.base64)) {
    EndPieces(false, reading);
    Unread(UnreadReason::kBadBase64, body_.Described(), body_.header_line, reading);
    return;
  }
  if (body_.mail) {
    ReadDecodedMail(reading);
    return;
  }
  // A short body has not been looked at yet: its container sees all of it.
  if (body_.container != nullptr && !body_.looked_at && !LookAtFirstBytes(true, reading)) {
    return;
  }
  if (body_.container != nullptr) {
    Output output(*this, reading);
    body_.container->Read(body_.decoder.decoded(), output);
    output.Close();
    return;
  }
  if (body_.charset == Charset::kAsciiIncompatible) {
    Unread(UnreadReason::kUnsupportedCharset, *body_.charset_name, body_.header_line, reading);
    return;
  }
  HandOn(reading);
}

// The decoded body of a forwarded mail read line by line as the file's are,
// one level deeper; its lines are all on the part's first line in the file.
// What it opens ends with it.
void MimeStructure::ReadDecodedMail(const MimeReading& reading) {
  std::vector<std::unique_ptr<MailOrigin>>& mails = *mail_.mails;
  // The mails of the structures this one is read within count as well.
  if (PastDepth(MailLevels())) {
    Unread(UnreadReason::kTooDeep, body_.Described(), body_.header_line, reading);
    return;
  }
  MimeReading inner = reading;
  inner.line = body_.decoder.first_line_or(reading.line);
  // Its own: the parts it holds reuse the body.
  const std::string bytes = body_.decoder.TakeDecoded();
  const std::size_t mails_before = mails.size();
  const std::size_t multiparts_before = mail_.multiparts->size();
  const std::size_t floor_before = mail_.multipart_floor;
  mail_.multipart_floor = multiparts_before;
  mails.push_back(std::make_unique<MailOrigin>());
  mails.back()->first_line = inner.line;
  StartHeaders(mails.back().get(), "text/plain", inner);
  ReadLines(bytes, inner);
  EndPart(inner);
  mail_.multiparts->resize(multiparts_before);
  mails.resize(mails_before);
  mail_.multipart_floor = floor_before;
  mail_.state = State::kNone;
}

void MimeStructure::HandOn(const MimeReading& reading) {
  if (body_.pieces) {
    EndPieces(false, reading);
  } else {
    const BodyDecoder& decoder = body_.decoder;
    const bool lines_kept = decoder.encoding() != TransferEncoding::kBase64;
    content_.Make(decoder.decoded(), body_.charset, body_.html,
                  lines_kept ? decoder.line_files() : std::span<const std::size_t>(),
                  decoder.first_line_or(reading.line));
    Emit(*body_.media_type, *body_.filename,
         body_.charset == Charset::kOther ? std::string_view(*body_.charset_name) : "", reading);
  }
  const UuFiles& uu = body_.uu;
  if (uu.too_large()) {
    Unread(UnreadReason::kPartTooLarge, uu.first_name(), uu.first_line(), reading);
  } else if (!uu.decoded().empty()) {
    content_.Make(uu.decoded(), body_.charset, false, {}, uu.first_line());
    Emit("text/plain", uu.first_name(),
         body_.charset == Charset::kOther ? std::string_view(*body_.charset_name) : "", reading);
  }
}

// A text part over the part size limit is handed on in pieces, each cut
// just after a line end with the file lines of its lines and no longer than
// the limit, so that a body of any size is read in bounded memory; the sink
// reads the pieces of one part as one text (TextPart::continued). False
// when the part is not read so, or what is held has no line end within the
// limit to cut at (a line longer than the limit), which is then named.
bool MimeStructure::HandOnPiece(const MimeReading& reading) {
  if (!body_.InPieces()) {
    return false;
  }
  BodyDecoder& decoder = body_.decoder;
  while (decoder.decoded().size() > body_.largest) {
    const std::size_t end = PieceEnd(decoder.decoded());
    if (end == 0) {
      return false;
    }
    const bool first = !body_.pieces;
    if (first) {
      body_.pieces = true;
      body_.pieces_charset = CharsetOfStart(decoder.decoded(), body_.charset);
    }
    HandOnHeld(end, first, Piece::kMore, reading);
    decoder.DropFront(end);
  }
  return true;
}

// Where the body held may be cut into a piece: just past its last line end
// within the limit, 0 when there is none.
std::size_t MimeStructure::PieceEnd(std::string_view held) const {
  return ::PieceEnd(held.substr(0, body_.largest),
                    body_.pieces ? body_.pieces_charset : CharsetOfStart(held, body_.charset));
}

// The first `end` bytes of the body held, as a piece of a part read in
// pieces; `first`: the piece that starts it, whose byte-order mark, if it
// has one, decided the charset of them all.
void MimeStructure::HandOnHeld(std::size_t end, bool first, Piece piece,
                               const MimeReading& reading) {
  const BodyDecoder& decoder = body_.decoder;
  const std::string_view held = std::string_view(decoder.decoded()).substr(0, end);
  std::span<const std::size_t> lines;
  if (decoder.encoding() != TransferEncoding::kBase64) {
    const auto line_feeds = static_cast<std::size_t>(std::count(held.begin(), held.end(), '\n'));
    lines = decoder.line_files().first(std::min(line_feeds + 1, decoder.line_files().size()));
  }
  content_.Make(held, first ? body_.charset : body_.pieces_charset, false, lines,
                decoder.first_line_or(reading.line), first);
  Emit(*body_.media_type, *body_.filename,
       body_.charset == Charset::kOther ? std::string_view(*body_.charset_name) : "", reading,
       piece);
}

// The last piece of a part read in pieces, even an empty one, so that the
// sink knows the part has ended: what is held, or, where the rest of the
// part is named as too large, what of it ends a line within the limit.
void MimeStructure::EndPieces(bool too_large, const MimeReading& reading) {
  if (!body_.pieces) {
    return;
  }
  const std::string_view held = body_.decoder.decoded();
  HandOnHeld(too_large ? PieceEnd(held) : held.size(), false, Piece::kLast, reading);
  body_.pieces = false;
}

void MimeStructure::HandOnContained(const ContainedText& text, const MimeReading& reading) {
  const std::string_view described = text.filename.empty() ? text.media_type : text.filename;
  if (text.bytes.size() > reading.largest_part) {
    Unread(UnreadReason::kPartTooLarge, described, body_.header_line, reading);
    return;
  }
  const Charset charset = CharsetNamed(text.charset);
  if (charset == Charset::kAsciiIncompatible) {
    Unread(UnreadReason::kUnsupportedCharset, text.charset, body_.header_line, reading);
    return;
  }
  content_.Make(text.bytes, charset, text.media_type == "text/html", {},
                body_.decoder.first_line_or(reading.line));
  Emit(text.media_type, text.filename, charset == Charset::kOther ? text.charset : "", reading);
}

// The text in content_, handed on if it has any.
void MimeStructure::Emit(std::string_view media_type, std::string_view filename,
                         std::string_view unknown_charset, const MimeReading& reading,
                         Piece piece) {
  if (content_.text().empty() && piece == Piece::kWhole) {
    return;
  }
  TextPart part;
  part.text = content_.text();
  part.file_lines = content_.file_lines();
  part.mail = FileMail();
  part.inner_mail = InnerMail();
  part.depth = MailLevels() - 1;
  part.media_type = media_type;
  part.filename = filename;
  part.unknown_charset = unknown_charset;
  part.continued = piece == Piece::kMore;
  reading.sink.Text(part);
}

void MimeStructure::Unread(UnreadReason why, std::string_view detail, std::size_t line,
                           const MimeReading& reading) const {
  reading.sink.Unread(why, FileMail(), detail, line);
}
