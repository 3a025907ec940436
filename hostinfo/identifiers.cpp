#include "hostinfo/identifiers.h"

#include <stdexcept>

#include "hidden/clear_texts.h"
#include "hidden/hidden_text.h"
#include "hostinfo/license_exception.h"

namespace {

void AppendHexUpper(std::string& out, std::uint32_t value, int digits) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0x0F]);
  }
}

// Compared exactly: same length and same bytes of the upper-case text, so a
// text that merely begins with the excluded value is still collected.
bool IsExcludedAddress(const std::string& text) {
  return text == hidden::UnhideString(hidden::Hide(HF_EXCLUDED_ADDRESS_TEXT, 0x1B873593));
}

}  // namespace

std::string HexUpper(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    AppendHexUpper(out, byte, 2);
  }
  return out;
}

std::string FormatCpuSignature(std::uint32_t edx, std::uint32_t eax) {
  std::string out;
  out.reserve(16);
  AppendHexUpper(out, edx, 8);
  AppendHexUpper(out, eax, 8);
  return out;
}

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
