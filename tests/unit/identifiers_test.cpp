#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/hex.h"
#include "fingerprint/layout.h"
#include "hidden/clear_texts.h"
#include "hostinfo/identifiers.h"
#include "hostinfo/license_exception.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using TextSet = std::unordered_set<std::string>;

TEST(HexUpper, WritesTwoUpperCaseDigitsPerByte) {
  EXPECT_EQ(HexUpper(Bytes{}), "");
  EXPECT_EQ(HexUpper(Bytes{0x00, 0x0A, 0xAB, 0xFF}), "000AABFF");
  EXPECT_EQ(HexUpper(Bytes{0x02, 0x42, 0xAC, 0x11, 0x00, 0x02, 0x10, 0x01}), "0242AC1100021001");
}

struct CpuCase {
  const char* note;
  std::uint32_t edx;
  std::uint32_t eax;
  const char* signature;
};

const CpuCase kCpuCases[] = {
    {"zero words keep all sixteen digits", 0, 0, "0000000000000000"},
    {"leading zeros are kept", 0x00000FFF, 0x000306C3, "00000FFF000306C3"},
    {"top bit set is printed unsigned", 0xBFEBFBFF, 0x80000001, "BFEBFBFF80000001"},
    {"all bits set", 0xFFFFFFFF, 0xFFFFFFFF, "FFFFFFFFFFFFFFFF"},
    // A Zen 3 part as /proc/cpuinfo reports it: family 25, model 33, stepping 0.
    {"EDX comes first, then EAX", 0x178BFBFF, 0x00A20F10, "178BFBFF00A20F10"},
};

TEST(CpuSignature, FormatsEdxThenEaxAsEightDigitsEach) {
  for (const auto& c : kCpuCases) {
    EXPECT_EQ(FormatCpuSignature(c.edx, c.eax), c.signature) << c.note;
  }
}

struct MidrTextCase {
  const char* text;
  std::optional<std::uint32_t> midr;
  const char* note;
};

const MidrTextCase kMidrTextCases[] = {
    {"0x00000000410fd0c1\n", 0x410FD0C1, "as the kernel writes it (Neoverse N1 r0p1)"},
    {"0x00000000413fd0c1", 0x413FD0C1, "the newline is optional"},
    {"0x00000000C00FAC30\n", 0xC00FAC30, "upper-case digits"},
    {"0x0000000000000000\n", 0x00000000, "all zero is a value, not a failure"},
    {"0x00000001410fd0c1\n", std::nullopt, "a reserved bit of the high half set"},
    {"0x410fd0c1\n", std::nullopt, "eight digits: not the kernel's format"},
    {"00000000410fd0c1\n", std::nullopt, "no 0x"},
    {"0X00000000410fd0c1\n", std::nullopt, "0X is not what the kernel writes"},
    {"0x00000000410fd0c1\n\n", std::nullopt, "two newlines"},
    {" 0x00000000410fd0c1\n", std::nullopt, "leading space"},
    {"0x00000000410fd0cz\n", std::nullopt, "not hexadecimal"},
    {"", std::nullopt, "empty"},
};

TEST(ParseMidrText, TakesTheKernelsFormatAndNothingElse) {
  for (const auto& c : kMidrTextCases) {
    EXPECT_EQ(ParseMidrText(c.text), c.midr) << c.note;
  }
}

TEST(RemoveDashes, RemovesEveryDashAndNothingElse) {
  EXPECT_EQ(RemoveDashes("4C4C4544-0038-3610-8044-B4C04F333432"),
            "4C4C4544003836108044B4C04F333432");
  EXPECT_EQ(RemoveDashes("ab-CD-"), "abCD");
  EXPECT_EQ(RemoveDashes("--- -"), " ");
  EXPECT_EQ(RemoveDashes("----"), "");
}

TEST(NarrowFromUtf16, MapsUnitsBelow256ToTheSameByte) {
  EXPECT_EQ(NarrowFromUtf16(u"4C4C4544-0038"), "4C4C4544-0038");
  EXPECT_EQ(NarrowFromUtf16(u""), "");
  EXPECT_EQ(NarrowFromUtf16(u"\u00E9\u00FF"), "\xE9\xFF");
}

TEST(NarrowFromUtf16, RefusesUnitsFrom256On) {
  for (const std::u16string& wide :
       {std::u16string(u"A\u0100"), std::u16string(u"\u20AC"), std::u16string(u"\xD83D\xDE00")}) {
    try {
      NarrowFromUtf16(wide);
      ADD_FAILURE() << "no error for a unit outside 8 bits";
    } catch (const std::range_error& error) {
      EXPECT_STREQ(error.what(), "bad conversion");
    }
  }
}

struct AddressCase {
  const char* note;
  std::vector<Bytes> adapters;
  TextSet expected;
};

const std::vector<AddressCase> kAddressCases = {
    {"one ordinary adapter", {{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01}}, {"02005E100001"}},
    {"duplicates contribute one text",
     {{0x02, 0, 0, 0, 0, 1}, {0x02, 0, 0, 0, 0, 1}, {0x02, 0, 0, 0, 0, 2}},
     {"020000000001", "020000000002"}},
    {"an address without bytes (loopback on Windows) is skipped",
     {{}, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
     {"AABBCCDDEEFF"}},
    {"the excluded value is skipped", {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}}, {"000000000001"}},
    {"an eight-byte address gives sixteen digits",
     {{1, 2, 3, 4, 5, 6, 7, 8}},
     {"0102030405060708"}},
    {"a text that only begins with the excluded value is collected",
     {{0, 0, 0, 0, 0, 0, 0}},
     {"00000000000000"}},
    {"a shorter all-zero address is collected", {{0, 0}}, {"0000"}},
};

TEST(CollectAddressTexts, BuildsTheSetOfAddressTexts) {
  for (const auto& c : kAddressCases) {
    EXPECT_EQ(CollectAddressTexts(c.adapters), c.expected) << c.note;
  }
}

TEST(CollectAddressTexts, RefusesAHostWithoutUsableAddress) {
  const std::vector<std::vector<Bytes>> hosts = {
      {},
      {{}},
      {{0, 0, 0, 0, 0, 0}},
      {{}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& adapters : hosts) {
    try {
      CollectAddressTexts(adapters);
      ADD_FAILURE() << "no error for " << adapters.size() << " unusable adapters";
    } catch (const FingerprintException& error) {
      EXPECT_STREQ(error.what(), HF_NO_ADDRESS_MESSAGE);
    }
  }
}

}  // namespace
