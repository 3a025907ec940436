#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/ascii.h"
#include "fingerprint/fingerprint.h"
#include "hidden/clear_texts.h"

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

struct CipherCase {
  const char* note;
  const char* text;
  const char* key;
  const char* encoded;
};

// Expected values worked out by hand from the alphabet order A-Z, a-z, 0-9:
// key "A" has index 0, "B" index 1, "9" index 61.
const CipherCase kCipherCases[] = {
    {"index 0 leaves the text as it is", "Zz9aB", "A", "Zz9aB"},
    {"index 1 moves each symbol one place, wrapping 9 to A", "Zz9", "B", "a0A"},
    {"index 61 moves one place back", "Aa0", "9", "9Zz"},
    {"non-alphanumerics pass through and do not advance the key", "-a.b c", "BC", "-b.d d"},
    {"only non-alphanumerics: unchanged", "-. :_/", "BC", "-. :_/"},
    {"empty text", "", "BC", ""},
    {"bytes above 127 are not letters in any locale",
     "\xC3\xA9"
     "A",
     "B",
     "\xC3\xA9"
     "B"},
    {"the key wraps after its last character", "AAAA", "BC", "BCBC"},
    {"digits: '0' has index 52", "00", "BK", "1A"},
};

// The tests of a byte that decoding makes, written for speed, against the
// alphabet and the hexadecimal digits themselves: every byte, those above
// 127 included.
TEST(Cipher, ShiftsExactlyTheBytesOfTheAlphabet) {
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    EXPECT_EQ(ascii::IsAlphanumeric(c), kAlphabet.find(c) != std::string_view::npos) << code;
    EXPECT_EQ(ascii::IsHexDigit(c),
              std::string_view("0123456789abcdefABCDEF").find(c) != std::string_view::npos)
        << code;
    const std::size_t digit = std::string_view("0123456789abcdef").find(ascii::ToLower(c));
    EXPECT_EQ(ascii::HexDigitValue(c), ascii::IsHexDigit(c) && digit != std::string_view::npos
                                           ? static_cast<int>(digit)
                                           : -1)
        << code;
    EXPECT_EQ(ascii::IsUpperHexDigit(c),
              std::string_view("0123456789ABCDEF").find(c) != std::string_view::npos)
        << code;
  }
}

TEST(Cipher, EncodesTableOfCases) {
  for (const auto& c : kCipherCases) {
    EXPECT_EQ(EncodeFingerprint(c.text, c.key), c.encoded) << c.note;
    EXPECT_EQ(DecodeFingerprint(c.encoded, c.key), c.text) << c.note;
  }
}

// A key character outside the alphabet (which the build refuses, but a
// vendor may pass to fingerprint-inspect) decodes by the shift its code
// gives, modulo 62, as decoding always did: the index is worked out as for
// a letter or digit ("9" is 61, so '!' is 33 - 71 = -38).
TEST(Cipher, DecodesWithAnyKeyByteAsItAlwaysDid) {
  const auto index = [](unsigned char c) {
    if (c >= '0' && c <= '9') {
      return c + 4;
    }
    if (c >= 'A' && c <= 'Z') {
      return c - 65;
    }
    return c - 71;
  };
  for (int k = 1; k < 256; ++k) {
    for (std::size_t t = 0; t < kAlphabet.size(); ++t) {
      int d = (static_cast<int>(t) - index(static_cast<unsigned char>(k))) % 62;
      d += d < 0 ? 62 : 0;
      ASSERT_EQ(
          DecodeFingerprint(std::string(1, kAlphabet[t]), std::string(1, static_cast<char>(k))),
          std::string(1, kAlphabet[static_cast<std::size_t>(d)]))
          << "text " << kAlphabet[t] << " key byte " << k;
    }
  }
}

TEST(Cipher, KeyWrapsAfterThirtyFourSymbols) {
  // The 35th alphanumeric character uses the first key character again.
  const std::string key = "B" + std::string(33, 'A');
  const std::string text(35, 'A');
  const std::string encoded = EncodeFingerprint(text, key);
  EXPECT_EQ(encoded[0], 'B');
  EXPECT_EQ(encoded.substr(1, 33), std::string(33, 'A'));
  EXPECT_EQ(encoded[34], 'B');
}

TEST(Cipher, EverySymbolShiftsByEveryKeySymbol) {
  for (std::size_t k = 0; k < kAlphabet.size(); ++k) {
    for (std::size_t t = 0; t < kAlphabet.size(); ++t) {
      const std::string encoded =
          EncodeFingerprint(std::string(1, kAlphabet[t]), std::string(1, kAlphabet[k]));
      ASSERT_EQ(encoded, std::string(1, kAlphabet[(t + k) % kAlphabet.size()]))
          << "text " << kAlphabet[t] << " key " << kAlphabet[k];
    }
  }
}

TEST(Cipher, DecodeInvertsEncodeForRandomTextsAndKeys) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<std::size_t> symbol(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 200);
  for (int round = 0; round < 500; ++round) {
    std::string key(1 + round % 40, 'A');
    for (char& c : key) {
      c = kAlphabet[symbol(random)];
    }
    std::string text(length(random), '\0');
    const bool alphanumeric_only = round % 2 == 0;
    for (char& c : text) {
      c = alphanumeric_only ? kAlphabet[symbol(random)] : static_cast<char>(any_byte(random));
    }
    const std::string encoded = EncodeFingerprint(text, key);
    ASSERT_EQ(encoded.size(), text.size());
    ASSERT_EQ(DecodeFingerprint(encoded, key), text) << "round " << round << " key " << key;
  }
}

TEST(Cipher, BuiltKeyIsTheConfiguredOne) {
  EXPECT_EQ(FingerprintKey, HF_FINGERPRINT_KEY);
  EXPECT_EQ(FingerprintKey.size(), 34u);
}

}  // namespace
