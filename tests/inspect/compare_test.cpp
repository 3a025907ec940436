/*
 * Checks how two decoded fingerprints are compared: the verdict whether they belong to one
 * machine, and the findings on UUID, processor and addresses behind it. Each case builds two plain
 * texts with Plain, decodes them through Decoded and passes the results to CompareFingerprints and
 * IsSameMachine, which must agree. A first table covers short address lists in full detail; a
 * second runs lists of thousands of addresses through the same calls and checks the verdict alone,
 * in both argument orders.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fingerprint/layout.h"
#include "inspect/decide/compare.h"
#include "report_fixtures.h"

namespace {

using fixtures::kUuid;
using fixtures::Plain;
using Texts = std::vector<std::string>;

// As text these sort kEth, kDock, kWifi (02, 52, F8), not in the order declared here. The expected
// lists below are written in that ascending order.
constexpr const char* kEth = "0242AC110002";
constexpr const char* kWifi = "F8BC12000001";
constexpr const char* kDock = "525400ABCDEF";

// std::get throws std::bad_variant_access when the split gives another alternative, so a malformed
// input fails the test instead of being compared.
DecodedFingerprint Decoded(const std::string& plain) {
  return std::get<DecodedFingerprint>(SplitPlainText(plain));
}

// Designated initializers must keep the order of these fields. A field a case leaves out expects
// false or an empty list.
struct CompareCase {
  const char* note;
  std::string a;
  std::string b;
  bool same_machine = false;
  bool same_uuid = false;
  bool same_cpu = false;
  // When false, the comparison must carry no address result at all, and the three lists below go
  // unchecked.
  bool addresses_determined = false;
  Texts common = {};
  Texts only_a = {};
  Texts only_b = {};
};

// The expected verdict is true when UUID and processor match and the addresses either share at
// least one entry or cannot be determined. So {kEth, kWifi} against {kWifi} is one machine, while
// against {kDock} it is not.
std::vector<CompareCase> CompareCases() {
  return {
      {.note = "the same report twice",
       .a = Plain(kUuid, {kEth, kWifi}),
       .b = Plain(kUuid, {kEth, kWifi}),
       .same_machine = true,
       .same_uuid = true,
       .same_cpu = true,
       .addresses_determined = true,
       .common = {kEth, kWifi}},
      {.note = "the same addresses in another order",
       .a = Plain(kUuid, {kEth, kWifi}),
       .b = Plain(kUuid, {kWifi, kEth}),
       .same_machine = true,
       .same_uuid = true,
       .same_cpu = true,
       .addresses_determined = true,
       .common = {kEth, kWifi}},
      {.note = "a docking station's adapter added",
       .a = Plain(kUuid, {kEth, kWifi}),
       .b = Plain(kUuid, {kDock, kEth, kWifi}),
       .same_machine = true,
       .same_uuid = true,
       .same_cpu = true,
       .addresses_determined = true,
       .common = {kEth, kWifi},
       .only_b = {kDock}},
      {.note = "an adapter removed",
       .a = Plain(kUuid, {kEth, kWifi}),
       .b = Plain(kUuid, {kWifi}),
       .same_machine = true,
       .same_uuid = true,
       .same_cpu = true,
       .addresses_determined = true,
       .common = {kWifi},
       .only_a = {kEth}},
      {.note = "the UUID in another case (Windows and Linux on one board)",
       .a = Plain(kUuid, {kEth}),
       .b = Plain("4c4c4544003730108052b4c04f564433", {kEth}),
       .same_machine = true,
       .same_uuid = true,
       .same_cpu = true,
       .addresses_determined = true,
       .common = {kEth}},
      {.note = "every address replaced",
       .a = Plain(kUuid, {kEth, kWifi}),
       .b = Plain(kUuid, {kDock}),
       .same_machine = false,
       .same_uuid = true,
       .same_cpu = true,
       .addresses_determined = true,
       .only_a = {kEth, kWifi},
       .only_b = {kDock}},
      {.note = "another product UUID",
       .a = Plain(kUuid, {kEth}),
       .b = Plain("4C4C4544003730108052B4C04F564434", {kEth}),
       .same_machine = false,
       .same_uuid = false,
       .same_cpu = true,
       .addresses_determined = true,
       .common = {kEth}},
      {.note = "another processor",
       .a = Plain(kUuid, {kEth}),
       .b = Plain(kUuid, {kEth}, 0x178BFBFF, 0x00B00F21),
       .same_machine = false,
       .same_uuid = true,
       .same_cpu = false,
       .addresses_determined = true,
       .common = {kEth}},
      {.note = "groups that cannot be split, the same",
       .a = Plain(kUuid, {kEth, "00000000"}),
       .b = Plain(kUuid, {kEth, "00000000"}),
       .same_machine = true,
       .same_uuid = true,
       .same_cpu = true,
       .addresses_determined = false},
      {.note = "groups that cannot be split, different: UUID and processor decide",
       .a = Plain(kUuid, {kEth, "00000000"}),
       .b = Plain(kUuid, {kWifi, "00000000"}),
       .same_machine = true,
       .same_uuid = true,
       .same_cpu = true,
       .addresses_determined = false},
  };
}

TEST(CompareFingerprints, DecidesComponentByComponent) {
  for (const CompareCase& c : CompareCases()) {
    SCOPED_TRACE(c.note);
    const Comparison comparison = CompareFingerprints(Decoded(c.a), Decoded(c.b));
    EXPECT_EQ(comparison.same_machine, c.same_machine);
    EXPECT_EQ(IsSameMachine(Decoded(c.a), Decoded(c.b)), c.same_machine);
    EXPECT_EQ(comparison.same_uuid, c.same_uuid);
    EXPECT_EQ(comparison.same_cpu, c.same_cpu);
    // Stops the whole test at the first mismatch, so the cases after it do not run.
    ASSERT_EQ(comparison.addresses.has_value(), c.addresses_determined);
    if (comparison.addresses) {
      // Vector equality is sensitive to order: the right addresses in another order fail here.
      EXPECT_EQ(comparison.addresses->common, c.common);
      EXPECT_EQ(comparison.addresses->only_a, c.only_a);
      EXPECT_EQ(comparison.addresses->only_b, c.only_b);
    }
  }
}

// `count` addresses from `first` on, in descending order.
Texts Addresses(std::size_t first, std::size_t count) {
  Texts addresses;
  // The test compares before it decrements, so the body sees first + count - 1 down to first. With
  // first at 0 the loop ends before the wrapped value of the unsigned counter is used.
  for (std::size_t i = first + count; i-- > first;) {
    char address[32];
    // Two fixed digits and ten padded ones make twelve: 2999 becomes 020000000BB7.
    std::snprintf(address, sizeof address, "02%010zX", i);
    addresses.push_back(address);
  }
  return addresses;
}

// Reports listing thousands of addresses are sorted and merged, not searched
// one by one; the verdict is the one a few addresses get.
TEST(CompareFingerprints, DecidesAlikeForLongAddressLists) {
  struct LongCase {
    const char* note;
    Texts a;
    Texts b;
    bool same_machine;
  };
  // The ranges 0 to 2999 and 5000 to 7999 do not overlap, and kEth lies outside both, so it is the
  // single shared address. Appending it here also breaks the descending order of this list.
  Texts last_in_common = Addresses(0, 3000);
  last_in_common.push_back(kEth);
  Texts first_in_common = Addresses(5000, 3000);
  first_in_common.insert(first_in_common.begin(), kEth);
  const std::vector<LongCase> cases = {
      {"none in common", Addresses(0, 3000), Addresses(3000, 3000), false},
      {"one in common, last in one list and first in the other", last_in_common, first_in_common,
       true},
      {"all in common", Addresses(0, 3000), Addresses(0, 3000), true},
      {"a long list and a short one that shares its smallest",
       Addresses(0, 3000),
       {kWifi, "020000000000"},
       true},
      {"a long list and a short one with nothing in common", Addresses(0, 3000), {kWifi}, false},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.note);
    const DecodedFingerprint a = Decoded(Plain(kUuid, c.a));
    const DecodedFingerprint b = Decoded(Plain(kUuid, c.b));
    // Without split addresses, UUID and processor alone would give true, and the cases that expect
    // true would pass without comparing an address.
    ASSERT_TRUE(a.addresses_split && b.addresses_split);
    EXPECT_EQ(IsSameMachine(a, b), c.same_machine);
    // Swapped, so that the verdict cannot depend on which side holds the longer list.
    EXPECT_EQ(IsSameMachine(b, a), c.same_machine);
    EXPECT_EQ(CompareFingerprints(a, b).same_machine, c.same_machine);
  }
}

}  // namespace
