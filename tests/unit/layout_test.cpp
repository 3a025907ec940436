#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "fingerprint/layout.h"

namespace {

constexpr std::string_view kUuid = "4C4C4544003730108052B4C04F564433";
constexpr std::string_view kSignature = "BFEBFBFF000906EA";

// The same addresses put into the set in a given order: the set's own
// iteration order follows the order of insertion.
std::unordered_set<std::string> Inserted(const std::vector<std::string>& order) {
  std::unordered_set<std::string> set;
  for (const std::string& address : order) {
    set.insert(address);
  }
  return set;
}

struct OrderCase {
  const char* note;
  std::vector<std::string> addresses;
  const char* group;  // what the plain text holds between UUID and signature
};

const OrderCase kOrderCases[] = {
    {"one address", {"0242AC110002"}, "0242AC110002"},
    {"ascending by byte value, digits before letters",
     {"FA163E000001", "0242AC110002", "52540012AB01", "A0369F000001"},
     "0242AC11000252540012AB01A0369F000001FA163E000001"},
    {"a longer address sorts by its bytes, not its length",
     {"00000000000000E0", "0242AC110002"},
     "00000000000000E00242AC110002"},
    {"a prefix sorts before what it begins",
     {"0242AC1100", "0242AC110002"},
     "0242AC11000242AC110002"},
};

TEST(ComposePlainText, JoinsAddressesInAscendingOrderWhateverTheListingOrder) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.note);
    const std::string expected = std::string(kUuid) + c.group + std::string(kSignature);
    std::vector<std::string> order = c.addresses;
    EXPECT_EQ(ComposePlainText(kUuid, Inserted(order), kSignature), expected);
    std::reverse(order.begin(), order.end());
    EXPECT_EQ(ComposePlainText(kUuid, Inserted(order), kSignature), expected);
  }
}

TEST(ComposePlainText, ComparesUpperCaseText) {
  // Both platforms write addresses in upper case; the order is that of the
  // upper-case text even for one that is not.
  EXPECT_EQ(ComposePlainText("U", Inserted({"aa", "0B"}), kSignature),
            "U0Baa" + std::string(kSignature));
}

TEST(ComposePlainText, SplitsBackIntoItsParts) {
  const std::string plain =
      ComposePlainText(kUuid, Inserted({"FA163E000001", "0242AC110002"}), kSignature);
  const DecodedFingerprint decoded = std::get<DecodedFingerprint>(SplitPlainText(plain));
  EXPECT_EQ(decoded.uuid, kUuid);
  EXPECT_EQ(decoded.addresses, (std::vector<std::string>{"0242AC110002", "FA163E000001"}));
  EXPECT_EQ(decoded.cpu_signature, kSignature);
}

}  // namespace
