/*
 * Turns raw platform values into identifier texts without touching the host or keeping state
 * between calls. Bad input ends in one of two ways: the UTF-16 and address conversions throw,
 * while the MIDR parser returns std::nullopt and leaves the error to its caller.
 */
#include "hostinfo/identifiers.h"

#include <stdexcept>

#include "base/hex.h"
#include "hidden/clear_texts.h"
#include "hidden/hidden_text.h"
#include "hostinfo/license_exception.h"

namespace {

// Compared exactly: same length and same bytes of the upper-case text, so a
// text that merely begins with the excluded value is still collected.
bool IsExcludedAddress(const std::string& text) {
  return text == hidden::UnhideString(hidden::Hide(HF_EXCLUDED_ADDRESS_TEXT, 0x1B873593));
}

}  // namespace

std::string RemoveDashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != '-') {
      out.push_back(c);
    }
  }
  return out;
}

std::string NarrowFromUtf16(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (const char16_t unit : wide) {
    // Surrogates lie above 0xFF, so they throw here as well; U+00E9 passes and becomes the single
    // byte 0xE9, not UTF-8.
    if (unit > 0xFF) {
      throw std::range_error("bad conversion");
    }
    out.push_back(static_cast<char>(unit));
  }
  return out;
}

std::unordered_set<std::string> CollectAddressTexts(
    const std::vector<std::vector<std::uint8_t>>& physical_addresses) {
  std::unordered_set<std::string> texts;
  for (const auto& address : physical_addresses) {
    std::string text = HexUpper(address);
    if (text.empty() || IsExcludedAddress(text)) {
      continue;
    }
    texts.insert(std::move(text));
  }
  if (texts.empty()) {
    throw FingerprintException(
        hidden::UnhideString(hidden::Hide(HF_NO_ADDRESS_MESSAGE, 0x6A09E667)));
  }
  return texts;
}

std::optional<std::uint32_t> ParseMidrText(std::string_view text) {
  constexpr std::string_view kPrefix = "0x";
  constexpr std::size_t kDigits = 16;
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  // The exact size makes the loop below read 16 digits of 4 bits, which fill the 64-bit value
  // without overflow. A second newline or a shorter number fails here.
  if (!text.starts_with(kPrefix) || text.size() != kPrefix.size() + kDigits) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text.substr(kPrefix.size())) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = (value << 4) | digit;
  }
  // "0x00000000410fd0b1" gives 0x410fd0b1, but "0x00000001410fd0b1" is refused, since the cast
  // would silently drop its upper half.
  if ((value >> 32) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}
