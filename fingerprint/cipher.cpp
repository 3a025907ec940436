#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "fingerprint/fingerprint.h"

namespace {

constexpr int kAlphabetSize = 62;

// Position in A-Z, a-z, 0-9. Applied unchanged to a key character outside the
// alphabet, which then shifts by whatever its code gives.
constexpr int IndexOf(char c) {
  const int code = static_cast<unsigned char>(c);
  if (ascii::IsDigit(c)) {
    return code + 4;
  }
  if (ascii::IsUpper(c)) {
    return code - 65;
  }
  return code - 71;
}

// IndexOf of every byte, looked up rather than worked out for each
// character of a fingerprint.
constexpr std::array<int, 256> kIndexOf = [] {
  std::array<int, 256> index{};
  for (std::size_t code = 0; code < index.size(); ++code) {
    index[code] = IndexOf(static_cast<char>(code));
  }
  return index;
}();

int IndexOfByte(char c) {
  return kIndexOf[static_cast<unsigned char>(c)];
}

// The index of every byte as a key character, brought into 0..61: decoding
// subtracts it and is then one conditional add away from the alphabet,
// with no division per character. For a key character outside the alphabet
// this is the same shift, modulo 62, as IndexOf's.
constexpr std::array<int, 256> kKeyShift = [] {
  std::array<int, 256> shift{};
  for (std::size_t code = 0; code < shift.size(); ++code) {
    shift[code] = (kIndexOf[code] % kAlphabetSize + kAlphabetSize) % kAlphabetSize;
  }
  return shift;
}();

// SymbolAt of 0..61.
constexpr std::string_view kSymbols =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

char SymbolAt(int d) {
  if (d >= 52) {
    return static_cast<char>(d - 4);
  }
  if (d >= 26) {
    return static_cast<char>(d + 71);
  }
  return static_cast<char>(d + 65);
}

// Shifts every alphanumeric character by +/- the index of the next key
// character, modulo 62. The encoder keeps C++'s remainder, which truncates
// towards zero: with a key from the alphabet both indices lie in 0..61, the
// sum is never negative and truncation is the plain modulus, so every
// fingerprint ever issued decodes. (A key character outside the alphabet
// could make the sum negative; the build refuses such a key.) Decoding
// subtracts, so its difference can be negative: it is brought back into the
// alphabet before mapping.
template <int Direction>
std::string Shift(std::string_view text, std::string_view key) {
  // Other characters stay as they are: shifted in place.
  std::string out(text);
  std::size_t n = 0;  // the key character of the next letter or digit
  for (char& c : out) {
    if (!ascii::IsAlphanumeric(c)) {
      continue;
    }
    if constexpr (Direction < 0) {
      // Both indices lie in 0..61, so the difference is one add away from
      // the alphabet; added and looked up without a branch, as the letters
      // of a fingerprint follow no pattern a branch could learn.
      const int d = IndexOfByte(c) - kKeyShift[static_cast<unsigned char>(key[n])];
      c = kSymbols[static_cast<std::size_t>(d + (d < 0 ? kAlphabetSize : 0))];
    } else {
      c = SymbolAt((IndexOfByte(c) + IndexOfByte(key[n])) % kAlphabetSize);
    }
    n = n + 1 == key.size() ? 0 : n + 1;
  }
  return out;
}

}  // namespace

std::string EncodeFingerprint(std::string_view text, std::string_view key) {
  return Shift<+1>(text, key);
}

std::string DecodeFingerprint(std::string_view text, std::string_view key) {
  return Shift<-1>(text, key);
}
