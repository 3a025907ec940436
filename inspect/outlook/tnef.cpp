#include "inspect/outlook/tnef.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "inspect/outlook/code_page.h"
#include "inspect/outlook/little_endian.h"

namespace {

constexpr std::uint32_t kSignature = 0x223E9F78;
constexpr std::uint8_t kMessageLevel = 1;
constexpr std::uint8_t kAttachmentLevel = 2;

// Attribute ids, type in the upper half.
constexpr std::uint32_t kAttSubject = 0x00018004;
constexpr std::uint32_t kAttBody = 0x0002800C;
constexpr std::uint32_t kAttOemCodepage = 0x00069007;
constexpr std::uint32_t kAttMapiProps = 0x00069003;
constexpr std::uint32_t kAttRecipTable = 0x00069004;
constexpr std::uint32_t kAttAttachRenddata = 0x00069002;
constexpr std::uint32_t kAttAttachData = 0x0006800F;
constexpr std::uint32_t kAttAttachTitle = 0x00018010;
constexpr std::uint32_t kAttAttachment = 0x00069005;

// IID_IMessage, {00020307-0000-0000-C000-000000000046}, as the value stores it.
constexpr unsigned char kIidMessage[16] = {0x07, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

constexpr auto Le = LittleEndian32;

std::string AttributeName(std::uint32_t id) {
  switch (id) {
    case kAttSubject:
      return "attSubject";
    case kAttBody:
      return "attBody";
    case kAttMapiProps:
      return "attMAPIProps";
    case kAttRecipTable:
      return "attRecipTable";
    case kAttAttachData:
      return "attAttachData";
    case kAttAttachTitle:
      return "attAttachTitle";
    case kAttAttachment:
      return "attAttachment";
    case kAttAttachRenddata:
      return "attAttachRenddata";
    default: {
      char text[24];
      std::snprintf(text, sizeof text, "attribute %08X", static_cast<unsigned>(id));
      return text;
    }
  }
}

// The rows of attRecipTable: a count, then each row as a list of
// properties, as attMAPIProps is one.
void ReadRecipientTable(std::string_view data, const std::string& where,
                        std::vector<PropertyBag>& rows, OutlookProblems& problems) {
  if (data.size() < 4) {
    problems.push_back({OutlookUnread::kBadProperties, where});
    return;
  }
  const std::uint32_t count = Le(data, 0, 4);
  std::size_t at = 4;
  for (std::uint32_t i = 0; i < count && rows.size() < kMostRecipients; ++i) {
    PropertyBag row;
    if (auto problem = ReadTnefPropertyList(data, at, where, row)) {
      problems.push_back(std::move(*problem));
      return;
    }
    rows.push_back(std::move(row));
  }
}

struct PendingAttachment {
  std::size_t number = 0;  // its attachment record, counted from 0
  PropertyBag properties;
  std::string title;
  std::string data;
  bool has_data = false;

  bool empty() const { return properties.all().empty() && title.empty() && !has_data; }
};

void Read(std::string_view bytes, std::size_t depth, const std::string& where,
          OutlookMessage& message, WorkBudget& work) {
  if (!work.Spend(bytes.size())) {
    message.problems.push_back({OutlookUnread::kTooLarge, where + std::string(WorkBudget::kSpent)});
    return;
  }
  if (bytes.size() < 6 || Le(bytes, 0, 4) != kSignature) {
    message.problems.push_back({OutlookUnread::kNotReadable, where + "no TNEF signature"});
    return;
  }
  PropertyBag properties;
  std::vector<PropertyBag> recipients;
  std::vector<PendingAttachment> attachments;
  std::size_t records = 0;  // attachment records begun
  // A record begins an attachment. One that held nothing is taken over by
  // the next: a file of empty records, eleven bytes each, would otherwise
  // hold a pending attachment for each, many times their size.
  const auto begin_record = [&] {
    if (attachments.empty() || !attachments.back().empty()) {
      attachments.emplace_back();
    }
    attachments.back().number = records++;
  };
  std::uint32_t code_page = kDefaultCodePage;
  std::string subject, body;
  bool has_body = false;
  for (std::size_t at = 6; at < bytes.size();) {
    if (bytes.size() - at < 9) {
      message.problems.push_back({OutlookUnread::kBadProperties, where + "attribute cut short"});
      break;
    }
    const auto level = static_cast<std::uint8_t>(bytes[at]);
    const std::uint32_t id = Le(bytes, at + 1, 4);
    const std::uint32_t length = Le(bytes, at + 5, 4);
    at += 9;
    if (length > bytes.size() - at || bytes.size() - at - length < 2) {
      message.problems.push_back(
          {OutlookUnread::kBadProperties, where + AttributeName(id) + " cut short"});
      break;
    }
    const std::string_view data = bytes.substr(at, length);
    const std::uint32_t checksum = Le(bytes, at + length, 2);
    at += std::size_t{length} + 2;
    std::uint32_t sum = 0;
    for (const char c : data) {
      sum += static_cast<unsigned char>(c);
    }
    const std::string name =
        where + (level == kAttachmentLevel ? "attachment " + std::to_string(records) + ": " : "") +
        AttributeName(id);
    if ((sum & 0xFFFF) != checksum) {
      message.problems.push_back({OutlookUnread::kBadChecksum, name});
      if (level == kAttachmentLevel && id == kAttAttachRenddata) {
        begin_record();
      }
      continue;
    }
    if (level == kMessageLevel) {
      if (id == kAttMapiProps) {
        if (auto problem = ReadTnefProperties(data, name, properties)) {
          message.problems.push_back(std::move(*problem));
        }
      } else if (id == kAttRecipTable) {
        ReadRecipientTable(data, name, recipients, message.problems);
      } else if (id == kAttBody) {
        body.assign(data);
        has_body = true;
      } else if (id == kAttSubject) {
        subject.assign(data.substr(0, data.find('\0')));
      } else if (id == kAttOemCodepage && data.size() >= 4) {
        code_page = Le(data, 0, 4);
      }
    } else if (level == kAttachmentLevel) {
      if (id == kAttAttachRenddata || attachments.empty()) {
        begin_record();
      }
      PendingAttachment& attachment = attachments.back();
      if (id == kAttAttachData) {
        attachment.data.assign(data);
        attachment.has_data = true;
      } else if (id == kAttAttachTitle) {
        attachment.title.assign(data.substr(0, data.find('\0')));
      } else if (id == kAttAttachment) {
        if (auto problem = ReadTnefProperties(data, name, attachment.properties)) {
          message.problems.push_back(std::move(*problem));
        }
      }
    }
  }

  FillMessage(properties, code_page, message);
  code_page = properties.CodePage(code_page);
  for (const PropertyBag& recipient : recipients) {
    AddRecipient(recipient, code_page, message);
  }
  if (message.subject.empty()) {
    AppendCodePage(message.subject, subject, code_page);
  }
  if (!message.body_text && has_body) {
    std::string text;
    AppendCodePage(text, body, code_page);
    message.body_text = std::move(text);
    NameUnreadableCodePage(code_page, "attBody", message);
  }
  for (PendingAttachment& pending : attachments) {
    if (pending.empty()) {
      continue;  // nothing in it to read
    }
    OutlookAttachment& attachment = message.attachments.emplace_back();
    FillAttachment(pending.properties, code_page, attachment);
    if (attachment.name.empty()) {
      AppendCodePage(attachment.name, pending.title, code_page);
    }
    if (attachment.bytes.empty() && pending.has_data) {
      attachment.bytes = std::move(pending.data);
    }
    const MapiProperty* object = pending.properties.Find(mapi::kAttachDataBinary, mapi::kObject);
    if (object == nullptr || object->value().size() < 16 ||
        !std::equal(std::begin(kIidMessage), std::end(kIidMessage),
                    reinterpret_cast<const unsigned char*>(object->value().data()))) {
      continue;
    }
    const std::string path = where + "attachment " + std::to_string(pending.number) + ": ";
    if (depth + 1 > kMostOutlookDepth) {
      message.problems.push_back({OutlookUnread::kTooDeep, path + "embedded message"});
      continue;
    }
    attachment.message = std::make_unique<OutlookMessage>();
    Read(object->value().substr(16), depth + 1, path, *attachment.message, work);
  }
}

}  // namespace

OutlookMessage ReadTnef(std::string_view bytes) {
  WorkBudget work(bytes.size());
  return ReadTnef(bytes, work);
}

OutlookMessage ReadTnef(std::string_view bytes, WorkBudget& work) {
  OutlookMessage message;
  if (bytes.size() > kLargestTnef) {
    message.problems.push_back(
        {OutlookUnread::kTooLarge, "TNEF of " + std::to_string(bytes.size()) + " bytes"});
    return message;
  }
  Read(bytes, 0, "", message, work);
  return message;
}
