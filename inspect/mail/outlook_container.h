// Outlook's formats as containers (container.h): the outlook room
// (inspect/outlook/) decodes them into an OutlookMessage, and these hand
// that message on as mails and texts.
// - An Outlook item: a .msg file, or a .msg attached to a mail
//   (application/vnd.ms-outlook, or a name ending in ".msg"), is a mail of
//   its own. A whole file that starts with TNEF's signature (a saved
//   winmail.dat) is read as one too.
// - TNEF (application/ms-tnef, application/vnd.ms-tnef, or a part named
//   winmail.dat) carries the body and attachments of the mail it is in: they
//   are that mail's parts.
// In both, a message's origin comes from its properties; its body is read
// in each of its forms whose text differs, the plain text, the HTML and the
// compressed RTF (as text, or the HTML it encapsulates), the one it was
// written in (PR_NATIVE_BODY_INFO) first; attachments by value are read by their content (an
// Outlook item, TNEF, a mail, a text), and embedded messages are forwarded mails. What the decoders
// could not read is named unread.
#pragma once

#include <string>

#include "inspect/mail/container.h"
#include "inspect/mail/mail_limits.h"
#include "inspect/text/byte_source.h"

class OutlookItemContainer final : public Container {
 public:
  bool Holds(const PartHead& part) const override;
  void Open(const PartHead& part, ContainerEvents& events) const override;
  void Read(std::string_view body, ContainerOutput& output) const override;
  std::size_t largest_body() const override { return mail::kLargestOutlookItem; }
};

class TnefContainer final : public Container {
 public:
  bool Holds(const PartHead& part) const override;
  void Open(const PartHead& part, ContainerEvents& events) const override;
  void Read(std::string_view body, ContainerOutput& output) const override;
  std::size_t largest_body() const override { return mail::kLargestOutlookItem; }
};

// An Outlook data file attached to a mail (application/vnd.ms-outlook-pst,
// or a name ending in ".pst" or ".ost"), held whole (to
// mail::kLargestOutlookItem): each of its messages is a mail of its own.
class PstContainer final : public Container {
 public:
  bool Holds(const PartHead& part) const override;
  void Open(const PartHead& part, ContainerEvents& events) const override;
  void Read(std::string_view body, ContainerOutput& output) const override;
  std::size_t largest_body() const override { return mail::kLargestOutlookItem; }
};

// A whole file of kind FileKind::kPst, read by offset from `file`: each
// message a mail, named by its folder and number.
void ReadPstFile(ByteSource& file, ContainerOutput& output);

// The container that reads a whole file of kind FileKind::kOutlookItem.
const Container& OutlookFileContainer();

// A PT_SYSTIME as the outlook room writes it ("2026-01-01 00:00:00 UTC") in
// the form of an RFC 5322 Date ("Thu, 01 Jan 2026 00:00:00 +0000"); empty
// when it is not in that form.
std::string MailDateOf(std::string_view time);

// The thread key of a conversation index ([MS-OXOMSG] 2.2.1.3): its header
// block of 22 bytes, which every message of one conversation shares, as a
// message identifier of its own ("<HEX@conversation-index>"); empty when the
// index is shorter.
std::string ConversationKey(std::string_view index);
