/*
 * Turns bytes into hexadecimal text through a digit table, high four bits first. The upper-case
 * and lower-case writers share one loop and differ only in the table they pass.
 */
#include "base/hex.h"

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

std::string HexWith(const char* digits, std::span<const std::uint8_t> bytes) {
  // Written in place: a push_back a digit costs more than the digit.
  std::string out(2 * bytes.size(), '\0');
  char* at = out.data();
  for (const std::uint8_t byte : bytes) {
    *at++ = digits[byte >> 4];
    *at++ = digits[byte & 0x0F];
  }
  return out;
}

}  // namespace

std::string HexUpper(std::span<const std::uint8_t> bytes) {
  return HexWith(kUpperDigits, bytes);
}

std::string HexLower(std::span<const std::uint8_t> bytes) {
  return HexWith(kLowerDigits, bytes);
}

bool EqualsHexLower(std::span<const std::uint8_t> bytes, std::string_view digits) {
  if (digits.size() != 2 * bytes.size()) {
    return false;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Upper-case digits do not match: for the byte 0xAB only "ab" passes, not "AB".
    if (digits[2 * i] != kLowerDigits[bytes[i] >> 4] ||
        digits[2 * i + 1] != kLowerDigits[bytes[i] & 0x0F]) {
      return false;
    }
  }
  return true;
}

std::string HexUpperWord(std::uint32_t value) {
  std::string out;
  out.reserve(8);
  // The top four bits come first and leading zeros are kept: 0x906EA gives "000906EA".
  for (int shift = 28; shift >= 0; shift -= 4) {
    out.push_back(kUpperDigits[(value >> shift) & 0x0F]);
  }
  return out;
}
