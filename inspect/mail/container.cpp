#include "inspect/mail/container.h"

#include "inspect/mail/message_container.h"

namespace {

const MessageContainer kMessage;
const Container* const kContainers[] = {&kMessage};

}  // namespace

std::span<const Container* const> MailContainers() {
  return kContainers;
}

void Container::Read(std::string_view /*body*/, ContainerOutput& /*output*/) const {}
