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

// The 62 symbols of the fingerprint's alphabet.
constexpr bool IsAlphanumeric(char c) {
  return IsUpper(c) || IsLower(c) || IsDigit(c);
}

constexpr bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr char ToUpper(char c) {
  return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ToLower(char c) {
  return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace ascii
