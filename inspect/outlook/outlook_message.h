// A message as the Outlook formats (.msg, TNEF, .pst) give it: where it came
// from, its bodies, its attachments, and what in it could not be read. The
// same value whichever format it was read from, and built the same way
// (BuildOutlookMessage): each format says only how its properties, its
// recipients and its attachments are reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inspect/outlook/code_page.h"
#include "inspect/outlook/mapi_properties.h"
#include "inspect/outlook/outlook_problem.h"

struct OutlookMessage;

struct OutlookAttachment {
  std::string name;       // UTF-8: the long file name, else the short one
  std::string mime_type;  // as the attachment gives it, e.g. "text/plain"; may be empty
  std::string bytes;      // an attachment by value
  std::unique_ptr<OutlookMessage> message;  // an embedded message
};

struct OutlookMessage {
  // Where it came from (UTF-8; empty when the message does not say).
  std::string subject, sender_name, sender_address;
  std::string sent_time, delivery_time;  // "YYYY-MM-DD hh:mm:ss UTC"
  std::string message_id, in_reply_to, references;
  std::string conversation_index;  // its bytes
  // The SMTP addresses of its To and Cc recipients, as a .msg's recipient
  // storages or TNEF's recipient table give them.
  std::vector<std::string> recipients;
  // Bodies, UTF-8 where they are text.
  std::optional<std::string> body_text;  // PR_BODY, or TNEF's attBody
  std::optional<std::string> body_html;  // PR_HTML, in its charset turned into UTF-8
  // The RTF read ([MS-OXRTFEX]): HTML when it encapsulates HTML, else text.
  std::optional<std::string> rtf_text;
  std::optional<std::string> rtf_html;
  // The form the body was written in, and Outlook shows (PR_NATIVE_BODY_INFO:
  // mapi::kNativePlain, kNativeRtf, kNativeHtml); 0 when it does not say.
  std::uint32_t native_body = 0;
  // The code page of the 8-bit bodies when it is not one of ours; their
  // bytes were passed on as they are.
  std::uint32_t unknown_code_page = 0;
  std::vector<OutlookAttachment> attachments;
  // What in the message and its attachments could hold a report and was not
  // read; an embedded message holds its own.
  OutlookProblems problems;
};

// Embedded messages within embedded messages, as deep as message/rfc822 is
// read in mail.
inline constexpr std::size_t kMostOutlookDepth = 8;
// The most recipients kept of one message: enough for any thread's replies.
inline constexpr std::size_t kMostRecipients = 64;
// The most bytes one message, with its attachments and embedded messages,
// holds: a file of many attachments that share one chain of sectors cannot
// make the reader hold more.
inline constexpr std::size_t kMostOutlookBytes = std::size_t{256} << 20;

// Fills the origin fields and bodies of `message` from its properties;
// `code_page` is the one 8-bit strings are in when the properties name none.
// Compressed RTF is decompressed and read; its problems, and 8-bit bodies in
// code pages we do not decode, go to the message.
void FillMessage(const PropertyBag& properties, std::uint32_t code_page, OutlookMessage& message);

// Names in the message's problems `what` ("the body"), 8-bit text in
// `code_page`, when that code page cannot be read as ASCII (EBCDIC, UTF-32):
// its text came out empty. Returns whether it did.
bool NameUnreadableCodePage(std::uint32_t code_page, std::string_view what,
                            OutlookMessage& message);

// Adds a recipient's SMTP address to the message's, when the recipient is
// one of To and Cc and has one.
void AddRecipient(const PropertyBag& properties, std::uint32_t code_page, OutlookMessage& message);

// The name and mime type of an attachment, and its bytes when it is one by
// value (PR_ATTACH_DATA_BIN), taken out of `properties`.
void FillAttachment(PropertyBag& properties, std::uint32_t code_page,
                    OutlookAttachment& attachment);

class OutlookParts;

// How one format reaches a message: first its properties, then its
// recipients and attachments. BuildOutlookMessage does the rest the same
// way for every format.
class OutlookMessageSource {
 public:
  // Reads the message's own properties into `properties`; what cannot be
  // read goes to `message`'s problems. False when the message cannot be
  // read at all: it is then left with nothing but its problems.
  virtual bool Properties(PropertyBag& properties, OutlookMessage& message) = 0;
  // The code page of 8-bit strings where the properties name none; asked
  // after Properties.
  virtual std::uint32_t code_page() const { return kDefaultCodePage; }
  // Fills in what the format holds beside its properties where these said
  // nothing (TNEF's attSubject and attBody); `code_page` is the message's.
  virtual void Complete(std::uint32_t /*code_page*/, OutlookMessage& /*message*/) {}
  // Hands the message's recipients and attachments to `parts`, in the
  // format's order.
  virtual void Parts(OutlookParts& parts) = 0;

 protected:
  ~OutlookMessageSource() = default;
};

// The recipients and attachments of a message being read, with the limits
// every format keeps: kMostRecipients, and kMostOutlookDepth for embedded
// messages.
class OutlookParts {
 public:
  OutlookParts(std::size_t depth, std::uint32_t code_page, OutlookMessage& message)
      : depth_(depth), code_page_(code_page), message_(message) {}

  OutlookMessage& message() { return message_; }
  // The code page of the message's 8-bit strings.
  std::uint32_t code_page() const { return code_page_; }

  // Whether more recipients are kept.
  bool WantsRecipients() const { return message_.recipients.size() < kMostRecipients; }
  // Adds the recipient `properties` describe, while recipients are kept
  // (see AddRecipient); returns whether more are.
  bool Recipient(const PropertyBag& properties);
  // A new attachment of the message, filled from `properties` (see
  // FillAttachment).
  OutlookAttachment& Attachment(PropertyBag& properties);
  // Whether a message embedded in an attachment is read: not deeper than
  // kMostOutlookDepth, where `place` is named too deep (kTooDeep) instead.
  bool MayEmbed(std::string place);
  // Reads the message `source` reaches into `attachment`, one level
  // deeper; for an embedded message MayEmbed let through.
  void Embed(OutlookAttachment& attachment, OutlookMessageSource& source);

 private:
  std::size_t depth_;
  std::uint32_t code_page_;
  OutlookMessage& message_;
};

// Reads the message `source` reaches into `message`: its origin and bodies
// (FillMessage), its recipients, its attachments and the messages embedded
// in them.
void BuildOutlookMessage(OutlookMessageSource& source, OutlookMessage& message);
