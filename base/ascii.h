// ASCII character classes and case mapping, as the "C" locale has them: bytes
// above 127 are never letters or digits, whatever the user's locale says.
// Identifiers, fingerprints and keys are all ASCII, so every check of them
// goes through these rather than <cctype>.
#pragma once

namespace ascii {

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

constexpr bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}

// The 62 symbols of the fingerprint's alphabet. Two range tests joined
// without a branch (setting bit 5 makes upper case lower and nothing else
// a letter): letters and digits follow no pattern in a fingerprint, and
// every character of one is tested.
constexpr bool IsAlphanumeric(char c) {
  const auto letter = static_cast<unsigned char>((c | 0x20) - 'a');
  const auto digit = static_cast<unsigned char>(c - '0');
  return (letter < 26) | (digit < 10);
}

// Without a branch, as IsAlphanumeric: the digits of a UUID are tested one
// by one, and letters and digits come in no order.
constexpr bool IsHexDigit(char c) {
  const auto letter = static_cast<unsigned char>((c | 0x20) - 'a');
  const auto digit = static_cast<unsigned char>(c - '0');
  return (letter < 6) | (digit < 10);
}

// The value of a hexadecimal digit of either case; -1 for any other
// character.
constexpr int HexDigitValue(char c) {
  if (IsDigit(c)) {
    return c - '0';
  }
  const auto letter = static_cast<unsigned char>((c | 0x20) - 'a');
  return letter < 6 ? letter + 10 : -1;
}

// A digit as HexUpper writes it: 0-9 and A-F only. Without a branch, as
// IsHexDigit.
constexpr bool IsUpperHexDigit(char c) {
  const auto letter = static_cast<unsigned char>(c - 'A');
  const auto digit = static_cast<unsigned char>(c - '0');
  return (letter < 6) | (digit < 10);
}

constexpr char ToUpper(char c) {
  return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ToLower(char c) {
  return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace ascii
