/*
 * Builds an OutlookMessage out of whatever source a format supplies. Build asks the source for its
 * properties, fills origin and bodies from them, lets the source complete what they left out, and
 * then gives it an OutlookParts through which recipients and attachments arrive. An embedded
 * message comes back through OutlookParts::Embed into Build, one level deeper, so nesting is plain
 * recursion that MayEmbed bounds. Each message settles its own code page, which its recipients are
 * read in and its attachments fall back on.
 */
#include "inspect/outlook/outlook_message.h"

#include "inspect/outlook/code_page.h"
#include "inspect/outlook/lzfu.h"
#include "inspect/outlook/rtf_text.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/charset.h"

namespace {

// The charset an HTML body declares in its first kilobytes
// (<meta charset=...> or <meta http-equiv content="...; charset=...">).
// The declaration was found in ASCII, so the body's bytes are ASCII's: as
// browsers do, one that says UTF-16 is read as UTF-8, and one that names a
// charset that cannot be read as ASCII (UTF-32, EBCDIC) is not believed.
std::optional<Charset> DeclaredCharset(std::string_view html) {
  const std::string_view head = html.substr(0, 4096);
  const std::size_t at = ascii::FindIgnoringCase(head, "charset=");
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  // Eight is the length of "charset=". In charset="utf-8" the opening quote is skipped and the
  // scan stops at the closing one, leaving utf-8.
  std::size_t start = at + 8;
  while (start < head.size() && (head[start] == '"' || head[start] == '\'')) {
    ++start;
  }
  std::size_t end = start;
  while (end < head.size() && (ascii::IsAlphanumeric(head[end]) || head[end] == '-' ||
                               head[end] == '_' || head[end] == '.' || head[end] == ':')) {
    ++end;
  }
  // No name follows directly, as in "charset=>" or where a space comes first: this counts as no
  // declaration.
  if (end == start) {
    return std::nullopt;
  }
  switch (const Charset declared = CharsetNamed(head.substr(start, end - start))) {
    case Charset::kUtf16:
    case Charset::kUtf16Le:
    case Charset::kUtf16Be:
      return Charset::kUtf8;
    case Charset::kAsciiIncompatible:
      return std::nullopt;
    default:
      return declared;
  }
}

}  // namespace

bool NameUnreadableCodePage(std::uint32_t code_page, std::string_view what,
                            OutlookMessage& message) {
  // A code page that is merely unknown (kOther) is not named here; FillMessage records it in
  // unknown_code_page.
  if (CharsetOfCodePage(code_page) != Charset::kAsciiIncompatible) {
    return false;
  }
  message.problems.push_back({OutlookUnread::kUnsupportedCharset,
                              std::string(what) + " in code page " + std::to_string(code_page)});
  return true;
}

void AddRecipient(const PropertyBag& properties, std::uint32_t code_page, OutlookMessage& message) {
  // A recipient that gives no type counts as To.
  if (properties.Integer(mapi::kRecipientType).value_or(1) == mapi::kRecipientBcc) {
    return;
  }
  std::string address = properties.Text(mapi::kSmtpAddress, code_page).value_or("");
  // The plain e-mail address is taken only when its type is SMTP, since for other types, such as
  // Exchange's, it is not an internet address.
  if (address.empty() && ascii::EqualsIgnoringCase(
                             properties.Text(mapi::kAddressType, code_page).value_or(""), "SMTP")) {
    address = properties.Text(mapi::kEmailAddress, code_page).value_or("");
  }
  if (!address.empty()) {
    message.recipients.push_back(std::move(address));
  }
}

void FillMessage(const PropertyBag& properties, std::uint32_t code_page, OutlookMessage& message) {
  // From here on `code_page` is the message's own, with the caller's as its fallback.
  code_page = properties.CodePage(code_page);
  auto text = [&](std::uint16_t id) { return properties.Text(id, code_page).value_or(""); };
  message.subject = text(mapi::kSubject);
  message.sender_name = text(mapi::kSenderName);
  message.sender_address = text(mapi::kSenderSmtpAddress);
  // Does nothing once an address is found, so the order of the steps is the order of preference:
  // the sender's SMTP address, the sender's e-mail address if of type SMTP, then the same two for
  // the one represented.
  auto smtp = [&](std::uint16_t type_id, std::uint16_t address_id) {
    if (message.sender_address.empty() && ascii::EqualsIgnoringCase(text(type_id), "SMTP")) {
      message.sender_address = text(address_id);
    }
  };
  smtp(mapi::kSenderAddressType, mapi::kSenderEmailAddress);
  if (message.sender_address.empty()) {
    message.sender_address = text(mapi::kSentRepresentingSmtpAddress);
  }
  smtp(mapi::kSentRepresentingAddressType, mapi::kSentRepresentingEmailAddress);
  message.sent_time = properties.Time(mapi::kClientSubmitTime).value_or("");
  message.delivery_time = properties.Time(mapi::kMessageDeliveryTime).value_or("");
  message.message_id = text(mapi::kInternetMessageId);
  message.in_reply_to = text(mapi::kInReplyToId);
  message.references = text(mapi::kInternetReferences);
  if (const auto index = properties.Binary(mapi::kConversationIndex)) {
    message.conversation_index = *index;
  }

  message.native_body = properties.Integer(mapi::kNativeBody).value_or(0);
  const Charset charset = CharsetOfCodePage(code_page);
  if (auto body = properties.Text(mapi::kBody, code_page)) {
    message.body_text = std::move(body);
    // Text prefers the Unicode form, so only without one did the body come from 8-bit bytes, and
    // only then does the code page matter.
    if (properties.Find(mapi::kBody, mapi::kUnicode) == nullptr) {
      if (charset == Charset::kOther) {
        message.unknown_code_page = code_page;
      }
      NameUnreadableCodePage(code_page, "the body", message);
    }
  }
  // As a binary, the HTML is raw bytes whose charset has to be settled here: the declared one
  // first, else the message's code page. As a string property, Text has already turned it into
  // UTF-8 and the declaration is not looked at.
  if (const auto html = properties.Binary(mapi::kHtml)) {
    // ASCII declared by a program that wrote its own code page's bytes
    // anyway reads as that code page, of which ASCII is a part.
    std::optional<Charset> declared = DeclaredCharset(*html);
    if (declared == Charset::kAscii) {
      declared.reset();
    }
    std::string utf8;
    AppendAsUtf8(utf8, *html, declared.value_or(charset));
    message.body_html = std::move(utf8);
    // With a usable declaration the code page played no part in the decoding, so it is reported
    // only without one.
    if (!declared && charset == Charset::kOther) {
      message.unknown_code_page = code_page;
    }
    if (!declared) {
      NameUnreadableCodePage(code_page, "the HTML body", message);
    }
  } else if (auto html_text = properties.Text(mapi::kHtml, code_page)) {
    message.body_html = std::move(html_text);
    if (properties.Find(mapi::kHtml, mapi::kUnicode) == nullptr) {
      NameUnreadableCodePage(code_page, "the HTML body", message);
    }
  }
  if (const auto compressed = properties.Binary(mapi::kRtfCompressed)) {
    RtfDecompression rtf = DecompressRtf(*compressed);
    // A problem does not end the reading: whatever was decompressed in spite of it is still read
    // below.
    if (rtf.problem) {
      message.problems.push_back(*rtf.problem);
    }
    if (!rtf.rtf.empty()) {
      RtfReading reading = ReadRtf(rtf.rtf);
      for (OutlookProblem& problem : reading.problems) {
        message.problems.push_back(std::move(problem));
      }
      if (reading.kind == RtfReading::Kind::kHtml) {
        message.rtf_html = std::move(reading.content);
      } else {
        message.rtf_text = std::move(reading.content);
      }
    }
  }
}

void FillAttachment(PropertyBag& properties, std::uint32_t code_page,
                    OutlookAttachment& attachment) {
  code_page = properties.CodePage(code_page);
  attachment.name = properties.Text(mapi::kAttachLongFilename, code_page)
                        .value_or(properties.Text(mapi::kAttachFilename, code_page).value_or(""));
  attachment.mime_type = properties.Text(mapi::kAttachMimeTag, code_page).value_or("");
  // Moves the bytes out where the bag owns them, which saves a second copy of a large attachment;
  // this is why the bag is not const.
  attachment.bytes = properties.TakeBinary(mapi::kAttachDataBinary);
}

namespace {

// The order matters: the source's code page may be known only after Properties, Complete has to
// see which fields FillMessage left empty, and the parts need the final code page.
void Build(OutlookMessageSource& source, std::size_t depth, OutlookMessage& message) {
  PropertyBag properties;
  if (!source.Properties(properties, message)) {
    return;
  }
  FillMessage(properties, source.code_page(), message);
  // Worked out again because FillMessage takes its code page by value and does not hand back the
  // one it settled on.
  const std::uint32_t code_page = properties.CodePage(source.code_page());
  source.Complete(code_page, message);
  OutlookParts parts(depth, code_page, message);
  source.Parts(parts);
}

}  // namespace

bool OutlookParts::Recipient(const PropertyBag& properties) {
  // The limit counts addresses kept, so a Bcc recipient or one without an SMTP address takes no
  // place. With 63 kept, one more is added and the answer turns false.
  if (WantsRecipients()) {
    AddRecipient(properties, code_page_, message_);
  }
  return WantsRecipients();
}

OutlookAttachment& OutlookParts::Attachment(PropertyBag& properties) {
  OutlookAttachment& attachment = message_.attachments.emplace_back();
  FillAttachment(properties, code_page_, attachment);
  return attachment;
}

bool OutlookParts::MayEmbed(std::string place) {
  // The outermost message has depth 0. One at depth 7 may still embed (8 is not over 8), while one
  // at depth 8 may not, so eight levels lie below the outermost.
  if (depth_ + 1 > kMostOutlookDepth) {
    message_.problems.push_back({OutlookUnread::kTooDeep, std::move(place)});
    return false;
  }
  return true;
}

void OutlookParts::Embed(OutlookAttachment& attachment, OutlookMessageSource& source) {
  // Made before the build, so that an embedded message that cannot be read still leaves its
  // problems with the attachment. The depth is not checked here; callers ask MayEmbed first.
  attachment.message = std::make_unique<OutlookMessage>();
  Build(source, depth_ + 1, *attachment.message);
}

void BuildOutlookMessage(OutlookMessageSource& source, OutlookMessage& message) {
  Build(source, 0, message);
}
