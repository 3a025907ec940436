// message/rfc822 (and message/global, message/news): a forwarded mail in
// the file's own lines, read as a mail in its turn. A forwarded mail in
// base64 or quoted-printable is not this container's: the MIME structure
// undoes its transfer encoding, then reads the decoded lines as a mail, one
// level deeper (MimeStructure::ReadDecodedMail).
#pragma once

#include "inspect/mail/container.h"

class MessageContainer final : public Container {
 public:
  bool Holds(const PartHead& part) const override;
  void Open(const PartHead& part, ContainerEvents& events) const override;
};
