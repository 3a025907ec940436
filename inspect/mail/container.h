// The seam where formats that hold mails and parts plug into the MIME
// structure: a container is a producer of parts and of mails.
//
// When a part's header fields have been read, the MIME structure asks each
// container in MailContainers() whether the part is one of its; the first
// that holds it is opened on it, and what it produces goes into the
// structure's one stream of events (TextSink: MailStart, Text, Unread,
// MailEnd), under the structure's limits (kMostMailDepth, the part size).
// message/rfc822 is the first container (message_container.cpp): its body
// is a mail in the file's own lines, which the structure reads on as it
// reads the file's mail. A format of its own (an Outlook item, a TNEF
// attachment, a zip) is a new file with a Container, and a line in
// MailContainers(); the MIME parser is not edited.
#pragma once

#include <span>
#include <string_view>

// What a part's header fields say, as containers choose by.
struct PartHead {
  std::string_view media_type;  // lower case; the default where none is given
  std::string_view filename;    // UTF-8; empty without one
  // The transfer encoding is the identity (7bit, 8bit, binary, none): the
  // body is the file's own lines as they stand.
  bool identity = true;
};

// What an open container produces into the MIME structure.
class ContainerEvents {
 public:
  // The part's body is a mail in the file's own lines: its header fields
  // come next, and the structure reads them and its body as it reads the
  // file's mail, one level deeper (a part past kMostMailDepth is unread,
  // kTooDeep). The mail ends with the part.
  virtual void MailInLines() = 0;

 protected:
  ~ContainerEvents() = default;
};

class Container {
 public:
  virtual ~Container() = default;
  // Whether a part with these header fields is one of this container's.
  virtual bool Holds(const PartHead& part) const = 0;
  // The part's body begins (its header fields are read).
  virtual void Open(const PartHead& part, ContainerEvents& events) const = 0;
};

// The containers the reader knows, asked in this order.
std::span<const Container* const> MailContainers();
