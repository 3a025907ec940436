// message/rfc822 (and message/global, message/news): a forwarded mail, read
// as a mail in its turn. A forwarded mail in base64 or quoted-printable is
// not opened: it is read as a text part, so what it holds is found as text.
#pragma once

#include "inspect/mail/container.h"

class MessageContainer final : public Container {
 public:
  bool Holds(const PartHead& part) const override;
  void Open(const PartHead& part, ContainerEvents& events) const override;
};
