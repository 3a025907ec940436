#include "inspect/mail/mail_containers.h"

#include "inspect/mail/archive_container.h"
#include "inspect/mail/message_container.h"
#include "inspect/mail/outlook_container.h"
#include "inspect/mail/rtf_container.h"
#include "inspect/mail/smime_container.h"

namespace {

const MessageContainer kMessage;
const OutlookItemContainer kOutlookItem;
const TnefContainer kTnef;
const PstContainer kPst;
const SmimeContainer kSmime;
const ArchiveContainer kArchive;
const RtfContainer kRtf;
const Container* const kContainers[] = {&kMessage, &kOutlookItem, &kTnef, &kPst,
                                        &kSmime,   &kArchive,     &kRtf};

}  // namespace

std::span<const Container* const> MailContainers() {
  return kContainers;
}
