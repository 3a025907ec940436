// MAPI properties ([MS-OXPROPS], [MS-OXCDATA]): the one vocabulary of tags
// and value types that .msg files and TNEF's attMAPIProps share, and the
// decoding of their values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/outlook/outlook_problem.h"

namespace mapi {

// Value types.
inline constexpr std::uint16_t kInteger16 = 0x0002;
inline constexpr std::uint16_t kInteger32 = 0x0003;
inline constexpr std::uint16_t kFloating32 = 0x0004;
inline constexpr std::uint16_t kFloating64 = 0x0005;
inline constexpr std::uint16_t kCurrency = 0x0006;
inline constexpr std::uint16_t kFloatingTime = 0x0007;
inline constexpr std::uint16_t kErrorCode = 0x000A;
inline constexpr std::uint16_t kBoolean = 0x000B;
inline constexpr std::uint16_t kObject = 0x000D;
inline constexpr std::uint16_t kInteger64 = 0x0014;
inline constexpr std::uint16_t kString8 = 0x001E;
inline constexpr std::uint16_t kUnicode = 0x001F;
inline constexpr std::uint16_t kTime = 0x0040;
inline constexpr std::uint16_t kGuid = 0x0048;
inline constexpr std::uint16_t kBinary = 0x0102;
inline constexpr std::uint16_t kMultiple = 0x1000;

// Property identifiers the reader uses.
inline constexpr std::uint16_t kSubject = 0x0037;
inline constexpr std::uint16_t kClientSubmitTime = 0x0039;
inline constexpr std::uint16_t kSentRepresentingAddressType = 0x0064;
inline constexpr std::uint16_t kSentRepresentingEmailAddress = 0x0065;
inline constexpr std::uint16_t kConversationIndex = 0x0071;
inline constexpr std::uint16_t kRecipientType = 0x0C15;  // 1 To, 2 Cc, 3 Bcc
inline constexpr std::uint16_t kSenderName = 0x0C1A;
inline constexpr std::uint16_t kSenderAddressType = 0x0C1E;
inline constexpr std::uint16_t kSenderEmailAddress = 0x0C1F;
inline constexpr std::uint16_t kMessageDeliveryTime = 0x0E06;
inline constexpr std::uint16_t kBody = 0x1000;
inline constexpr std::uint16_t kRtfCompressed = 0x1009;
inline constexpr std::uint16_t kHtml = 0x1013;
inline constexpr std::uint16_t kNativeBody = 0x1016;  // PR_NATIVE_BODY_INFO
inline constexpr std::uint16_t kInternetMessageId = 0x1035;
inline constexpr std::uint16_t kInternetReferences = 0x1039;
inline constexpr std::uint16_t kInReplyToId = 0x1042;
inline constexpr std::uint16_t kDisplayName = 0x3001;
inline constexpr std::uint16_t kAddressType = 0x3002;
inline constexpr std::uint16_t kEmailAddress = 0x3003;
inline constexpr std::uint16_t kAttachDataBinary = 0x3701;  // PT_OBJECT: an embedded message
inline constexpr std::uint16_t kAttachFilename = 0x3704;
inline constexpr std::uint16_t kAttachMethod = 0x3705;
inline constexpr std::uint16_t kAttachLongFilename = 0x3707;
inline constexpr std::uint16_t kAttachMimeTag = 0x370E;
inline constexpr std::uint16_t kIpmSubtreeEntryId = 0x35E0;
inline constexpr std::uint16_t kSmtpAddress = 0x39FE;
inline constexpr std::uint16_t kInternetCodepage = 0x3FDE;
inline constexpr std::uint16_t kMessageCodepage = 0x3FFD;
inline constexpr std::uint16_t kSenderSmtpAddress = 0x5D01;
inline constexpr std::uint16_t kSentRepresentingSmtpAddress = 0x5D02;

inline constexpr std::uint32_t kRecipientBcc = 3;
// PR_NATIVE_BODY_INFO: the form the body was written in.
inline constexpr std::uint32_t kNativePlain = 1;
inline constexpr std::uint32_t kNativeRtf = 2;
inline constexpr std::uint32_t kNativeHtml = 3;
// PR_ATTACH_METHOD: the attachment is a message of its own.
inline constexpr std::uint32_t kAttachEmbeddedMessage = 5;

constexpr std::uint32_t Tag(std::uint16_t id, std::uint16_t type) {
  return std::uint32_t{id} << 16 | type;
}

// Whether the property `id` is one a message is read for (origin, bodies,
// recipients, attachments, code pages): the others are not read at all.
bool IsRead(std::uint16_t id);

// The size of a fixed-size value of `type`, or 0 for a variable-size one.
std::size_t FixedSize(std::uint16_t type);

}  // namespace mapi

// One property with its value's bytes as the format stores them: fixed-size
// values little-endian, strings and binaries as they are (PT_UNICODE in
// UTF-16LE, terminator included or not), a PT_OBJECT's data. A .msg file's
// values are read out of their streams and owned; a TNEF file's are views
// into its bytes, which outlive the bag, so that embedded messages are not
// copied once a level.
struct MapiProperty {
  std::uint16_t id = 0;
  std::uint16_t type = 0;
  std::string owned;
  std::string_view borrowed;
  bool is_borrowed = false;

  std::string_view value() const { return is_borrowed ? borrowed : std::string_view(owned); }
};

// The properties of one message, recipient or attachment.
class PropertyBag {
 public:
  void Add(std::uint16_t id, std::uint16_t type, std::string value) {
    properties_.push_back({id, type, std::move(value), {}, false});
  }
  void AddView(std::uint16_t id, std::uint16_t type, std::string_view value) {
    properties_.push_back({id, type, {}, value, true});
  }
  const std::vector<MapiProperty>& all() const { return properties_; }

  // The property with this id and type, the last one given.
  const MapiProperty* Find(std::uint16_t id, std::uint16_t type) const;

  std::optional<std::uint32_t> Integer(std::uint16_t id) const;
  // A string property as UTF-8: PT_UNICODE preferred, else PT_STRING8 in
  // `code_page`; the terminator and anything after it dropped.
  std::optional<std::string> Text(std::uint16_t id, std::uint32_t code_page) const;
  // A PT_SYSTIME as "YYYY-MM-DD hh:mm:ss UTC".
  std::optional<std::string> Time(std::uint16_t id) const;
  std::optional<std::string_view> Binary(std::uint16_t id) const;
  // A PT_BINARY's bytes, moved out of the bag where it owns them.
  std::string TakeBinary(std::uint16_t id);

  // The code page of the message's 8-bit strings: PR_INTERNET_CPID, else
  // PR_MESSAGE_CODEPAGE, else `fallback`.
  std::uint32_t CodePage(std::uint32_t fallback) const;

 private:
  std::vector<MapiProperty> properties_;
};

// UTF-16LE to UTF-8, up to the first NUL.
std::string TextFromUnicodeValue(std::string_view value);

// Appends to `bag` the properties of a TNEF attMAPIProps or attAttachment
// attribute's data ([MS-OXTNEF] 2.1.3.4): a count, then each property's tag,
// its name when it is a named one, and its values, each padded to four
// bytes. Multi-valued properties are read past and not kept. A property cut
// short ends the reading with a kBadProperties problem naming `where`.
std::optional<OutlookProblem> ReadTnefProperties(std::string_view data, std::string_view where,
                                                 PropertyBag& bag);
// The same, for a list that starts at offset `at` of `data` and may be
// followed by others (the rows of attRecipTable): `at` is left after it.
std::optional<OutlookProblem> ReadTnefPropertyList(std::string_view data, std::size_t& at,
                                                   std::string_view where, PropertyBag& bag);
