// A message as the Outlook formats (.msg, TNEF) give it: where it came from,
// its bodies, its attachments, and what in it could not be read. The same
// value whichever format it was read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
