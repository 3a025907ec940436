#include "base/hex.h"

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

std::string HexWith(const char* digits, std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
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

std::string HexUpperWord(std::uint32_t value) {
  std::string out;
  out.reserve(8);
  for (int shift = 28; shift >= 0; shift -= 4) {
    out.push_back(kUpperDigits[(value >> shift) & 0x0F]);
  }
  return out;
}
