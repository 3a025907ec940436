#include "hostinfo/product_uuid.h"

#include <array>

#include "base/ascii.h"
#include "base/hex.h"
#include "fingerprint/layout.h"

namespace {

// SMBIOS structure header: type (BYTE), length of the formatted area
// including the header (BYTE), handle (WORD).
constexpr std::size_t kHeaderSize = 4;
constexpr std::uint8_t kSystemInformationType = 1;
constexpr std::uint8_t kEndOfTableType = 127;
// System Information: UUID, 16 bytes at offset 08h (SMBIOS 2.1 and later).
constexpr std::size_t kUuidOffset = 0x08;
constexpr std::size_t kUuidSize = 16;

// The stored byte written at each position of the text. time_low (DWORD),
// time_mid (WORD) and time_hi_and_version (WORD) are stored little-endian and
// written most significant byte first; the other eight bytes keep their order.
constexpr std::array<std::size_t, kUuidSize> kWrittenOrder = {3, 2, 1,  0,  // time_low
                                                              5, 4,         // time_mid
                                                              7, 6,         // time_hi_and_version
                                                              8, 9, 10, 11, 12, 13, 14, 15};

constexpr std::size_t kUuidTextSize = 36;
constexpr std::array<std::size_t, 4> kDashPositions = {8, 13, 18, 23};

// The file's contents without the one newline a sysfs attribute or a
// machine-id file ends with.
std::string_view WithoutFinalNewline(std::string_view contents) {
  if (!contents.empty() && contents.back() == '\n') {
    contents.remove_suffix(1);
  }
  return contents;
}

// Offset just past the pair of zero bytes that ends the string set starting
// at `start`. Strings are never empty, so the first pair is the terminator;
// a structure without strings has the pair right at `start`.
std::optional<std::size_t> EndOfStringSet(std::span<const std::uint8_t> table, std::size_t start) {
  for (std::size_t i = start; i + 1 < table.size(); ++i) {
    if (table[i] == 0 && table[i + 1] == 0) {
      return i + 2;
    }
  }
  return std::nullopt;
}

std::string FormatStoredUuid(std::span<const std::uint8_t, kUuidSize> stored) {
  std::array<std::uint8_t, kUuidSize> ordered{};
  for (std::size_t i = 0; i < kUuidSize; ++i) {
    ordered[i] = stored[kWrittenOrder[i]];
  }
  return FormatUuid(HexUpper(ordered));
}

}  // namespace

std::optional<std::string> SmbiosProductUuid(std::span<const std::uint8_t> table) {
  std::size_t offset = 0;
  // Every pass either returns or moves `offset` forward by at least the
  // header and the two terminating zero bytes, and never past the end.
  while (table.size() - offset >= kHeaderSize) {
    const std::uint8_t type = table[offset];
    const std::size_t length = table[offset + 1];
    if (length < kHeaderSize || length > table.size() - offset) {
      return std::nullopt;
    }
    const std::optional<std::size_t> end = EndOfStringSet(table, offset + length);
    if (!end) {
      return std::nullopt;
    }
    if (type == kEndOfTableType) {
      return std::nullopt;
    }
    if (type == kSystemInformationType) {
      if (length < kUuidOffset + kUuidSize) {
        return std::string();
      }
      return FormatStoredUuid(table.subspan(offset + kUuidOffset).first<kUuidSize>());
    }
    offset = *end;
  }
  return std::nullopt;
}

std::optional<std::string> ProductUuidFromDmiAttribute(std::string_view contents) {
  const std::string_view uuid = WithoutFinalNewline(contents);
  if (uuid.size() != kUuidTextSize) {
    return std::nullopt;
  }
  std::string text;
  text.reserve(kUuidTextSize);
  std::size_t next_dash = 0;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const bool dash_expected = next_dash < kDashPositions.size() && i == kDashPositions[next_dash];
    if (dash_expected) {
      if (uuid[i] != '-') {
        return std::nullopt;
      }
      ++next_dash;
    } else if (!ascii::IsHexDigit(uuid[i])) {
      return std::nullopt;
    }
    text.push_back(ascii::ToUpper(uuid[i]));
  }
  return text;
}

std::optional<std::string> ProductUuidFromMachineId(std::string_view contents) {
  const std::string_view id = WithoutFinalNewline(contents);
  if (id.size() != 2 * kUuidSize) {
    return std::nullopt;
  }
  std::string digits;
  digits.reserve(id.size());
  for (const char c : id) {
    if (!ascii::IsHexDigit(c)) {
      return std::nullopt;
    }
    digits.push_back(ascii::ToUpper(c));
  }
  return FormatUuid(digits);
}
