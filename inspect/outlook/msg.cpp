#include "inspect/outlook/msg.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "inspect/outlook/cfb.h"
#include "inspect/outlook/code_page.h"
#include "inspect/outlook/little_endian.h"
#include "inspect/text/ascii_text.h"

namespace {

constexpr std::string_view kPropertiesStream = "__properties_version1.0";
constexpr std::string_view kVariablePrefix = "__substg1.0_";
constexpr std::string_view kAttachmentPrefix = "__attach_version1.0_#";
constexpr std::string_view kRecipientPrefix = "__recip_version1.0_#";
constexpr std::string_view kEmbeddedMessage = "__substg1.0_3701000D";
constexpr std::size_t kTopHeader = 32;
constexpr std::size_t kEmbeddedHeader = 24;
constexpr std::size_t kAttachmentHeader = 8;
constexpr std::size_t kEntrySize = 16;

std::optional<std::uint32_t> HexTag(std::string_view hex) {
  if (hex.size() != 8) {
    return std::nullopt;
  }
  std::uint32_t tag = 0;
  for (const char c : hex) {
    const int digit = ascii::HexDigitValue(c);
    if (digit < 0) {
      return std::nullopt;
    }
    tag = tag << 4 | static_cast<std::uint32_t>(digit);
  }
  return tag;
}

class MsgReader {
 public:
  MsgReader(const CompoundFile& file, WorkBudget& work) : file_(file), work_(work) {}

  void Message(std::uint32_t storage, std::size_t header, std::size_t depth,
               const std::string& where, OutlookMessage& message) {
    const PropertyBag properties = Properties(storage, header, where, message.problems);
    FillMessage(properties, kDefaultCodePage, message);
    const std::uint32_t code_page = properties.CodePage(kDefaultCodePage);
    for (const std::uint32_t child : file_.entry(storage).children) {
      const CompoundFile::Entry& entry = file_.entry(child);
      if (entry.type == CompoundFile::EntryType::kStorage &&
          ascii::StandsAt(entry.name, 0, kRecipientPrefix) &&
          message.recipients.size() < kMostRecipients) {
        Recipient(child, where + entry.name + "/", code_page, message);
        continue;
      }
      if (entry.type != CompoundFile::EntryType::kStorage ||
          !ascii::StandsAt(entry.name, 0, kAttachmentPrefix)) {
        continue;
      }
      const std::string path = where + entry.name + "/";
      OutlookAttachment& attachment = message.attachments.emplace_back();
      PropertyBag attachment_properties =
          Properties(child, kAttachmentHeader, path, message.problems);
      FillAttachment(attachment_properties, code_page, attachment);
      const std::uint32_t embedded = file_.Child(child, kEmbeddedMessage);
      if (embedded == CompoundFile::kNoEntry ||
          file_.entry(embedded).type != CompoundFile::EntryType::kStorage ||
          (attachment_properties.Integer(mapi::kAttachMethod) != mapi::kAttachEmbeddedMessage &&
           file_.Child(embedded, kPropertiesStream) == CompoundFile::kNoEntry)) {
        continue;
      }
      if (depth + 1 > kMostOutlookDepth) {
        message.problems.push_back({OutlookUnread::kTooDeep, path + std::string(kEmbeddedMessage)});
        continue;
      }
      attachment.message = std::make_unique<OutlookMessage>();
      Message(embedded, kEmbeddedHeader, depth + 1, path + std::string(kEmbeddedMessage) + "/",
              *attachment.message);
    }
  }

 private:
  // A recipient's SMTP address, when it is one of To and Cc.
  void Recipient(std::uint32_t storage, const std::string& where, std::uint32_t code_page,
                 OutlookMessage& message) {
    AddRecipient(Properties(storage, kAttachmentHeader, where, message.problems), code_page,
                 message);
  }

  std::optional<std::string> Stream(std::uint32_t id, const std::string& where,
                                    OutlookProblems& problems) {
    // Past the file's work, nothing more is read, and that is said once.
    if (work_named_) {
      return std::nullopt;
    }
    if (id < file_.entry_count() && file_.entry(id).type == CompoundFile::EntryType::kStream &&
        !work_.Spend(file_.entry(id).size)) {
      work_named_ = true;
      problems.push_back(
          {OutlookUnread::kTooLarge,
           where + file_.entry(id).name + " and the rest: " + std::string(WorkBudget::kSpent)});
      return std::nullopt;
    }
    OutlookProblem problem{};
    std::optional<std::string> bytes = file_.Read(id, budget_, problem);
    if (!bytes) {
      problem.detail = where + problem.detail;
      problems.push_back(std::move(problem));
      return std::nullopt;
    }
    budget_ -= bytes->size();
    return bytes;
  }

  PropertyBag Properties(std::uint32_t storage, std::size_t header, const std::string& where,
                         OutlookProblems& problems) {
    PropertyBag bag;
    const std::uint32_t stream = file_.Child(storage, kPropertiesStream);
    if (stream == CompoundFile::kNoEntry) {
      problems.push_back({OutlookUnread::kBadProperties, where + std::string(kPropertiesStream)});
    } else if (const auto bytes = Stream(stream, where, problems)) {
      if (bytes->size() < header) {
        problems.push_back({OutlookUnread::kBadProperties, where + std::string(kPropertiesStream)});
      }
      for (std::size_t at = header; at + kEntrySize <= bytes->size(); at += kEntrySize) {
        const std::string_view entry = std::string_view(*bytes).substr(at, kEntrySize);
        const auto type = static_cast<std::uint16_t>(LittleEndian(entry, 0, 2));
        const auto id = static_cast<std::uint16_t>(LittleEndian(entry, 2, 2));
        const std::size_t size = mapi::FixedSize(type);
        if (size > 0 && size <= 8 && mapi::IsRead(id)) {
          bag.Add(id, type, std::string(entry.substr(8, size)));
        }
      }
    }
    // Variable-size values stand in streams of their own, named by their tag.
    for (const std::uint32_t child : file_.entry(storage).children) {
      const CompoundFile::Entry& entry = file_.entry(child);
      if (entry.type != CompoundFile::EntryType::kStream ||
          !ascii::StandsAt(entry.name, 0, kVariablePrefix)) {
        continue;
      }
      const auto tag = HexTag(std::string_view(entry.name).substr(kVariablePrefix.size()));
      if (!tag) {
        continue;
      }
      const auto id = static_cast<std::uint16_t>(*tag >> 16);
      const auto type = static_cast<std::uint16_t>(*tag & 0xFFFF);
      if (!mapi::IsRead(id) ||
          (type != mapi::kString8 && type != mapi::kUnicode && type != mapi::kBinary)) {
        continue;
      }
      if (auto value = Stream(child, where, problems)) {
        bag.Add(id, type, std::move(*value));
      }
    }
    return bag;
  }

  const CompoundFile& file_;
  WorkBudget& work_;
  bool work_named_ = false;
  std::size_t budget_ = kMostOutlookBytes;
};

}  // namespace

OutlookMessage ReadMsg(std::string_view bytes) {
  WorkBudget work(bytes.size());
  return ReadMsg(bytes, work);
}

OutlookMessage ReadMsg(std::string_view bytes, WorkBudget& work) {
  OutlookMessage message;
  // Its structures are read once each: the file's size.
  if (!work.Spend(bytes.size())) {
    message.problems.push_back({OutlookUnread::kTooLarge, std::string(WorkBudget::kSpent)});
    return message;
  }
  const CompoundFile file(bytes);
  message.problems = file.problems();
  if (!file.ok()) {
    return message;
  }
  // Other programs' compound files (documents, spreadsheets) hold no
  // message: named as such, not as a message with its properties missing.
  if (file.Child(file.root(), kPropertiesStream) == CompoundFile::kNoEntry) {
    message.problems.push_back({OutlookUnread::kNotReadable, "compound file without a message"});
    return message;
  }
  MsgReader(file, work).Message(file.root(), kTopHeader, 0, "", message);
  return message;
}
