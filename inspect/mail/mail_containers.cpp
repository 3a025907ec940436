#include "inspect/mail/mail_containers.h"

#include "inspect/mail/content_container.h"
#include "inspect/mail/message_container.h"
#include "inspect/mail/smime_container.h"

namespace {

const MessageContainer kMessage;
const SmimeContainer kSmime;
// Last: every other part that is not a text is read by what its bytes are.
const ContentContainer kContent;
const Container* const kContainers[] = {&kMessage, &kSmime, &kContent};

}  // namespace

std::span<const Container* const> MailContainers() {
  return kContainers;
}
