/*
 * Turns a .msg compound file into an OutlookMessage. ReadMsg charges the file's size to the work
 * budget, opens the compound file, checks that its root has a property stream, and hands
 * BuildOutlookMessage a source for the root storage. That source first gives a bag of properties,
 * then walks the storage's children for recipients and attachments, wrapping an embedded message's
 * storage in another source over the same MsgReader. Since the reader is shared, its limits on
 * work and on bytes held cover the whole tree of messages, not one message each.
 */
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
// The variable prefix followed by the tag of kAttachDataBinary (0x3701) with type kObject
// (0x000D). Parts follows it only where it names a storage.
constexpr std::string_view kEmbeddedMessage = "__substg1.0_3701000D";
// Bytes that stand before the first entry of a property stream, which depend on the kind of
// storage; recipients share the attachments' 8. A wrong size would shift every entry read after
// it.
constexpr std::size_t kTopHeader = 32;
constexpr std::size_t kEmbeddedHeader = 24;
constexpr std::size_t kAttachmentHeader = 8;
constexpr std::size_t kEntrySize = 16;

// "0037001F" gives 0x0037001F: id 0x0037 in the high half, type 0x001F in the low. Exactly eight
// digits are taken, so the tag cannot overflow and a name with a suffix is refused.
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

  // A message in the storage `storage`, whose property stream has a header
  // of `header` bytes; `where` names the storage in problems.
  class Message : public OutlookMessageSource {
   public:
    Message(MsgReader& reader, std::uint32_t storage, std::size_t header, std::string where)
        : reader_(reader), storage_(storage), header_(header), where_(std::move(where)) {}

    bool Properties(PropertyBag& properties, OutlookMessage& message) override {
      // A missing or short property stream is named in the problems and does not fail the message,
      // which is built from whatever else was found.
      properties = reader_.Properties(storage_, header_, where_, message.problems);
      return true;
    }

    void Parts(OutlookParts& parts) override {
      const CompoundFile& file = reader_.file_;
      OutlookProblems& problems = parts.message().problems;
      for (const std::uint32_t child : file.entry(storage_).children) {
        const CompoundFile::Entry& entry = file.entry(child);
        // Once enough recipients are kept, a recipient storage falls through to the attachment
        // test, fails it, and is passed over without its streams being read.
        if (entry.type == CompoundFile::EntryType::kStorage &&
            ascii::StandsAt(entry.name, 0, kRecipientPrefix) && parts.WantsRecipients()) {
          parts.Recipient(
              reader_.Properties(child, kAttachmentHeader, where_ + entry.name + "/", problems));
          continue;
        }
        if (entry.type != CompoundFile::EntryType::kStorage ||
            !ascii::StandsAt(entry.name, 0, kAttachmentPrefix)) {
          continue;
        }
        const std::string path = where_ + entry.name + "/";
        PropertyBag properties = reader_.Properties(child, kAttachmentHeader, path, problems);
        // The reference points into the message's vector of attachments, so it holds only until
        // the next Attachment call; Embed below uses it before then.
        OutlookAttachment& attachment = parts.Attachment(properties);
        const std::uint32_t embedded = file.Child(child, kEmbeddedMessage);
        // An embedded message has to be a storage. If the attach method is absent or says
        // something else, a property stream inside the storage is enough to count it as a message.
        if (embedded == CompoundFile::kNoEntry ||
            file.entry(embedded).type != CompoundFile::EntryType::kStorage ||
            (properties.Integer(mapi::kAttachMethod) != mapi::kAttachEmbeddedMessage &&
             file.Child(embedded, kPropertiesStream) == CompoundFile::kNoEntry)) {
          continue;
        }
        if (!parts.MayEmbed(path + std::string(kEmbeddedMessage))) {
          continue;
        }
        // Lives on the stack, as Embed builds the whole inner message before it returns. The
        // recursion this starts is bounded by the MayEmbed check above.
        Message inner(reader_, embedded, kEmbeddedHeader,
                      path + std::string(kEmbeddedMessage) + "/");
        parts.Embed(attachment, inner);
      }
    }

   private:
    MsgReader& reader_;
    std::uint32_t storage_;
    std::size_t header_;
    std::string where_;
  };

 private:
  std::optional<std::string> Stream(std::uint32_t id, const std::string& where,
                                    OutlookProblems& problems) {
    // Past the file's work, nothing more is read, and that is said once.
    if (work_named_) {
      return std::nullopt;
    }
    // The entry's stated size is charged before the read, so a stream that is refused costs no
    // reading.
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
    // What was read stays charged even when the caller drops the bytes. The budget is unsigned, so
    // this relies on Read keeping to the limit it was given.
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
      // The problem is named, and the loop below then does not run, as its first offset is already
      // past the end. The variable-size streams are still read.
      if (bytes->size() < header) {
        problems.push_back({OutlookUnread::kBadProperties, where + std::string(kPropertiesStream)});
      }
      // A last entry cut short is dropped: with a header of 32 and 70 bytes, entries are read at
      // 32 and 48, and 64 + 16 is past the end.
      for (std::size_t at = header; at + kEntrySize <= bytes->size(); at += kEntrySize) {
        const std::string_view entry = std::string_view(*bytes).substr(at, kEntrySize);
        const auto type = static_cast<std::uint16_t>(LittleEndian(entry, 0, 2));
        const auto id = static_cast<std::uint16_t>(LittleEndian(entry, 2, 2));
        const std::size_t size = mapi::FixedSize(type);
        // An entry is type, id, four bytes passed over, and eight bytes for the value. Types of
        // variable size, or larger than eight bytes, have no value here to take.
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
      // Tested before Stream is called, so that streams nobody asks for use up neither budget.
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
  // Set at the first refusal and not cleared, so messages embedded further on read no more streams
  // either.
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
  MsgReader reader(file, work);
  // The source refers to the reader, and the reader to `file` and `work`; all must stay alive
  // until the build is done. The empty path makes problems name storages from the root down.
  MsgReader::Message source(reader, file.root(), kTopHeader, "");
  BuildOutlookMessage(source, message);
  return message;
}
