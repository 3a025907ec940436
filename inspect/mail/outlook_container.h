// Outlook's formats read from their bytes: the outlook room
// (inspect/outlook/) decodes them into an OutlookMessage, and these hand
// that message on as mails and texts. Which bytes are an Outlook item, TNEF
// or a .pst is the classifier's to say (content_kind.h), wherever they come
// from.
// - An Outlook item (a .msg, or TNEF saved on its own or attached to an
//   item) is a mail of its own.
// - TNEF sent as a MIME part (winmail.dat) carries the body and attachments
//   of the mail it is in: they are that mail's parts.
// In both, a message's origin comes from its properties; its body is read
// in each of its forms whose text differs, the plain text, the HTML and the
// compressed RTF (as text, or the HTML it encapsulates), the one it was
// written in (PR_NATIVE_BODY_INFO) first. Attachments by value are handed
// to ReadPart (nested_formats.h), read by what they are; embedded messages
// are forwarded mails. What the decoders could not read is named unread.
#pragma once

#include <string>

#include "inspect/mail/container.h"
#include "inspect/mail/mail_limits.h"
#include "inspect/text/byte_source.h"

// An Outlook item's bytes (a compound file that is a .msg, or TNEF), read
// as a mail of its own, its problems named within `where`.
void ReadOutlookItem(std::string_view bytes, std::string_view where, ContainerOutput& output);

// TNEF that carries the body and attachments of the mail it is in (a
// winmail.dat part): they are that mail's.
void ReadTnefOfMail(std::string_view bytes, std::string_view where, ContainerOutput& output);

// An Outlook data file held in memory (attached, or in an archive): each of
// its messages a mail of its own, named by its folder and number within
// `where`.
void ReadPstBytes(std::string_view bytes, std::string_view where, ContainerOutput& output);

// A whole file of kind FileKind::kPst, read by offset from `file`: each
// message a mail, named by its folder and number.
void ReadPstFile(ByteSource& file, ContainerOutput& output);

// A PT_SYSTIME as the outlook room writes it ("2026-01-01 00:00:00 UTC") in
// the form of an RFC 5322 Date ("Thu, 01 Jan 2026 00:00:00 +0000"); empty
// when it is not in that form.
std::string MailDateOf(std::string_view time);

// The thread key of a conversation index ([MS-OXOMSG] 2.2.1.3): its header
// block of 22 bytes, which every message of one conversation shares, as a
// message identifier of its own ("<HEX@conversation-index>"); empty when the
// index is shorter.
std::string ConversationKey(std::string_view index);
