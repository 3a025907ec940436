#include "inspect/outlook/mapi_properties.h"

#include <algorithm>
#include <cstdio>

#include "inspect/outlook/code_page.h"
#include "inspect/outlook/little_endian.h"
#include "inspect/text/charset.h"

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
}

}  // namespace

std::size_t mapi::FixedSize(std::uint16_t type) {
  switch (type) {
    case kInteger16:
    case kBoolean:
      return 2;
    case kInteger32:
    case kFloating32:
    case kErrorCode:
      return 4;
    case kFloating64:
    case kCurrency:
    case kFloatingTime:
    case kInteger64:
    case kTime:
      return 8;
    case kGuid:
      return 16;
    default:
      return 0;
  }
}

bool mapi::IsRead(std::uint16_t id) {
  constexpr std::uint16_t kWanted[] = {
      mapi::kSubject,
      mapi::kClientSubmitTime,
      mapi::kSentRepresentingAddressType,
      mapi::kSentRepresentingEmailAddress,
      mapi::kConversationIndex,
      mapi::kSenderName,
      mapi::kSenderAddressType,
      mapi::kSenderEmailAddress,
      mapi::kMessageDeliveryTime,
      mapi::kBody,
      mapi::kRtfCompressed,
      mapi::kHtml,
      mapi::kNativeBody,
      mapi::kInternetMessageId,
      mapi::kInternetReferences,
      mapi::kInReplyToId,
      mapi::kAttachDataBinary,
      mapi::kAttachFilename,
      mapi::kAttachMethod,
      mapi::kAttachLongFilename,
      mapi::kAttachMimeTag,
      mapi::kInternetCodepage,
      mapi::kMessageCodepage,
      mapi::kSenderSmtpAddress,
      mapi::kSentRepresentingSmtpAddress,
      mapi::kRecipientType,
      mapi::kAddressType,
      mapi::kEmailAddress,
      mapi::kSmtpAddress,
  };
  return std::find(std::begin(kWanted), std::end(kWanted), id) != std::end(kWanted);
}

const MapiProperty* PropertyBag::Find(std::uint16_t id, std::uint16_t type) const {
  for (auto it = properties_.rbegin(); it != properties_.rend(); ++it) {
    if (it->id == id && it->type == type) {
      return &*it;
    }
  }
  return nullptr;
}

std::optional<std::uint32_t> PropertyBag::Integer(std::uint16_t id) const {
  if (const MapiProperty* p = Find(id, mapi::kInteger32); p != nullptr && p->value().size() >= 4) {
    return static_cast<std::uint32_t>(LittleEndian(p->value(), 0, 4));
  }
  return std::nullopt;
}

std::string TextFromUnicodeValue(std::string_view value) {
  std::size_t end = 0;
  while (end + 1 < value.size() && (value[end] != 0 || value[end + 1] != 0)) {
    end += 2;
  }
  return Utf8FromUtf16(value.substr(0, end), false);
}

std::optional<std::string> PropertyBag::Text(std::uint16_t id, std::uint32_t code_page) const {
  if (const MapiProperty* p = Find(id, mapi::kUnicode); p != nullptr) {
    return TextFromUnicodeValue(p->value());
  }
  if (const MapiProperty* p = Find(id, mapi::kString8); p != nullptr) {
    std::string_view bytes = p->value();
    bytes = bytes.substr(0, bytes.find('\0'));
    std::string text;
    AppendCodePage(text, bytes, code_page);
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> PropertyBag::Time(std::uint16_t id) const {
  const MapiProperty* p = Find(id, mapi::kTime);
  if (p == nullptr || p->value().size() < 8) {
    return std::nullopt;
  }
  // A FILETIME: 100-nanosecond intervals since 1601-01-01 UTC.
  const std::uint64_t intervals = LittleEndian(p->value(), 0, 8);
  const auto seconds = static_cast<std::int64_t>(intervals / 10000000) - 11644473600;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld UTC",
                static_cast<long long>(year), month, day, static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return std::string(text);
}

std::optional<std::string_view> PropertyBag::Binary(std::uint16_t id) const {
  const MapiProperty* p = Find(id, mapi::kBinary);
  if (p == nullptr) {
    return std::nullopt;
  }
  return p->value();
}

std::string PropertyBag::TakeBinary(std::uint16_t id) {
  for (auto it = properties_.rbegin(); it != properties_.rend(); ++it) {
    if (it->id == id && it->type == mapi::kBinary) {
      return it->is_borrowed ? std::string(it->borrowed) : std::move(it->owned);
    }
  }
  return {};
}

std::uint32_t PropertyBag::CodePage(std::uint32_t fallback) const {
  if (const auto cpid = Integer(mapi::kInternetCodepage); cpid && *cpid != 0) {
    return *cpid;
  }
  if (const auto cpid = Integer(mapi::kMessageCodepage); cpid && *cpid != 0) {
    return *cpid;
  }
  return fallback;
}

std::optional<OutlookProblem> ReadTnefProperties(std::string_view data, std::string_view where,
                                                 PropertyBag& bag) {
  std::size_t at = 0;
  return ReadTnefPropertyList(data, at, where, bag);
}

std::optional<OutlookProblem> ReadTnefPropertyList(std::string_view data, std::size_t& at,
                                                   std::string_view where, PropertyBag& bag) {
  auto take = [&](std::size_t count, std::string_view& out) {
    if (count > data.size() - at) {
      return false;
    }
    out = data.substr(at, count);
    at += count;
    return true;
  };
  auto take32 = [&](std::uint32_t& value) {
    std::string_view bytes;
    if (!take(4, bytes)) {
      return false;
    }
    value = static_cast<std::uint32_t>(LittleEndian(bytes, 0, 4));
    return true;
  };
  auto padded = [](std::size_t size) { return (size + 3) / 4 * 4; };
  const OutlookProblem cut_short{OutlookUnread::kBadProperties, std::string(where)};

  std::uint32_t count = 0;
  if (!take32(count)) {
    return cut_short;
  }
  // Each property takes at least eight bytes: the count cannot claim more.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t tag = 0;
    if (!take32(tag)) {
      return cut_short;
    }
    const auto type = static_cast<std::uint16_t>(tag & 0xFFFF);
    const auto id = static_cast<std::uint16_t>(tag >> 16);
    if (id >= 0x8000) {
      // A named property: its GUID, then an id or a counted UTF-16 name.
      std::string_view skipped;
      std::uint32_t kind = 0;
      if (!take(16, skipped) || !take32(kind)) {
        return cut_short;
      }
      std::uint32_t value = 0;
      if (!take32(value)) {
        return cut_short;
      }
      if (kind == 1 && !take(padded(value), skipped)) {
        return cut_short;
      }
    }
    const bool multiple = (type & mapi::kMultiple) != 0;
    const std::uint16_t base = type & ~mapi::kMultiple;
    const std::size_t fixed = mapi::FixedSize(base);
    const bool variable = base == mapi::kString8 || base == mapi::kUnicode ||
                          base == mapi::kBinary || base == mapi::kObject;
    if (fixed == 0 && !variable) {
      return OutlookProblem{OutlookUnread::kBadProperties,
                            std::string(where) + ": a property of an unknown type"};
    }
    std::uint32_t values = 1;
    if ((multiple || variable) && !take32(values)) {
      return cut_short;
    }
    for (std::uint32_t v = 0; v < values; ++v) {
      std::string_view value;
      if (variable) {
        std::uint32_t size = 0;
        if (!take32(size) || !take(size, value)) {
          return cut_short;
        }
        std::string_view padding;
        if (!take(padded(size) - size, padding)) {
          return cut_short;
        }
      } else if (!take(padded(fixed), value)) {
        return cut_short;
      } else {
        value = value.substr(0, fixed);
      }
      if (!multiple && v == 0) {
        bag.AddView(id, base, value);
      }
    }
  }
  return std::nullopt;
}
