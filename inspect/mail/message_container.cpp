/*
 * Claims forwarded mails sent unencoded, so their lines are parsed in place, without buffering.
 */
#include "inspect/mail/message_container.h"

bool MessageContainer::Holds(const PartHead& part) const {
  return part.identity &&
         (part.media_type == "message/rfc822" || part.media_type == "message/global" ||
          part.media_type == "message/news");
}

void MessageContainer::Open(const PartHead& /*part*/, ContainerEvents& events) const {
  // Past the depth limit, this names the part unread and skips it.
  events.MailInLines();
}
