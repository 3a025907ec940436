#include "inspect/outlook/tnef.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "inspect/outlook/code_page.h"
#include "inspect/outlook/little_endian.h"

namespace {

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

// A message in TNEF: its attributes read at once, the message's properties
// and recipients and each attachment's kept for the builder. `where` names
// the message in problems: "" at the top, "attachment 1: " for the message
// embedded in the first attachment record.
class TnefMessage : public OutlookMessageSource {
 public:
  TnefMessage(std::string_view bytes, std::string where, WorkBudget& work)
      : bytes_(bytes), where_(std::move(where)), work_(work) {}

  bool Properties(PropertyBag& properties, OutlookMessage& message) override {
    if (!work_.Spend(bytes_.size())) {
      message.problems.push_back(
          {OutlookUnread::kTooLarge, where_ + std::string(WorkBudget::kSpent)});
      return false;
    }
    if (bytes_.size() < 6 || !bytes_.starts_with(kTnefSignature)) {
      message.problems.push_back({OutlookUnread::kNotReadable, where_ + "no TNEF signature"});
      return false;
    }
    ReadAttributes(properties, message.problems);
    return true;
  }

  std::uint32_t code_page() const override { return code_page_; }

  void Complete(std::uint32_t code_page, OutlookMessage& message) override {
    if (message.subject.empty()) {
      AppendCodePage(message.subject, subject_, code_page);
    }
    if (!message.body_text && has_body_) {
      std::string text;
      AppendCodePage(text, body_, code_page);
      message.body_text = std::move(text);
      NameUnreadableCodePage(code_page, "attBody", message);
    }
  }

  void Parts(OutlookParts& parts) override {
    for (const PropertyBag& recipient : recipients_) {
      parts.Recipient(recipient);
    }
    for (PendingAttachment& pending : attachments_) {
      if (pending.empty()) {
        continue;  // nothing in it to read
      }
      OutlookAttachment& attachment = parts.Attachment(pending.properties);
      if (attachment.name.empty()) {
        AppendCodePage(attachment.name, pending.title, parts.code_page());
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
      const std::string path = where_ + "attachment " + std::to_string(pending.number + 1) + ": ";
      if (!parts.MayEmbed(path + "embedded message")) {
        continue;
      }
      TnefMessage inner(object->value().substr(16), path, work_);
      parts.Embed(attachment, inner);
    }
  }

 private:
  // Reads the attributes: the message's properties into `properties`, the
  // rest into the members; what cannot be read into `problems`.
  void ReadAttributes(PropertyBag& properties, OutlookProblems& problems) {
    const std::string_view bytes = bytes_;
    const std::string& where = where_;
    for (std::size_t at = 6; at < bytes.size();) {
      if (bytes.size() - at < 9) {
        problems.push_back({OutlookUnread::kBadProperties, where + "attribute cut short"});
        break;
      }
      const auto level = static_cast<std::uint8_t>(bytes[at]);
      const std::uint32_t id = Le(bytes, at + 1, 4);
      const std::uint32_t length = Le(bytes, at + 5, 4);
      at += 9;
      if (length > bytes.size() - at || bytes.size() - at - length < 2) {
        problems.push_back(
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
      // An attachment's attribute is named by its record, counted from 1 as
      // .pst attachments are: the record it begins, or the one begun before it.
      const bool begins_record =
          level == kAttachmentLevel && (id == kAttAttachRenddata || attachments_.empty());
      const std::string name =
          where +
          (level == kAttachmentLevel
               ? "attachment " + std::to_string(records_ + (begins_record ? 1 : 0)) + ": "
               : "") +
          AttributeName(id);
      if ((sum & 0xFFFF) != checksum) {
        problems.push_back({OutlookUnread::kBadChecksum, name});
        if (level == kAttachmentLevel && id == kAttAttachRenddata) {
          BeginRecord();
        }
        continue;
      }
      if (level == kMessageLevel) {
        if (id == kAttMapiProps) {
          if (auto problem = ReadTnefProperties(data, name, properties)) {
            problems.push_back(std::move(*problem));
          }
        } else if (id == kAttRecipTable) {
          ReadRecipientTable(data, name, recipients_, problems);
        } else if (id == kAttBody) {
          body_.assign(data);
          has_body_ = true;
        } else if (id == kAttSubject) {
          subject_.assign(data.substr(0, data.find('\0')));
        } else if (id == kAttOemCodepage && data.size() >= 4) {
          code_page_ = Le(data, 0, 4);
        }
      } else if (level == kAttachmentLevel) {
        if (begins_record) {
          BeginRecord();
        }
        PendingAttachment& attachment = attachments_.back();
        if (id == kAttAttachData) {
          attachment.data.assign(data);
          attachment.has_data = true;
        } else if (id == kAttAttachTitle) {
          attachment.title.assign(data.substr(0, data.find('\0')));
        } else if (id == kAttAttachment) {
          if (auto problem = ReadTnefProperties(data, name, attachment.properties)) {
            problems.push_back(std::move(*problem));
          }
        }
      }
    }
  }

  // A record begins an attachment. One that held nothing is taken over by
  // the next: a file of empty records, eleven bytes each, would otherwise
  // hold a pending attachment for each, many times their size.
  void BeginRecord() {
    if (attachments_.empty() || !attachments_.back().empty()) {
      attachments_.emplace_back();
    }
    attachments_.back().number = records_++;
  }

  std::string_view bytes_;
  std::string where_;
  WorkBudget& work_;
  std::uint32_t code_page_ = kDefaultCodePage;
  std::string subject_, body_;
  bool has_body_ = false;
  std::vector<PropertyBag> recipients_;
  std::vector<PendingAttachment> attachments_;
  // Attachment records begun: the attributes of an attachment are named
  // "attachment N: ", N the number of its record.
  std::size_t records_ = 0;
};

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
  TnefMessage source(bytes, "", work);
  BuildOutlookMessage(source, message);
  return message;
}
