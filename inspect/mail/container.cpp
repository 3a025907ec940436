#include "inspect/mail/container.h"

#include "inspect/mail/message_container.h"

std::span<const Container* const> MailContainers() {
  static const MessageContainer message;
  static const Container* const containers[] = {&message};
  return containers;
}
