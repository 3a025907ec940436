#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fingerprint/layout.h"
#include "inspect/decide/compare.h"
#include "report_fixtures.h"

namespace {

using fixtures::kUuid;
using fixtures::Plain;
using Texts = std::vector<std::string>;

constexpr const char* kEth = "0242AC110002";
constexpr const char* kWifi = "F8BC12000001";
constexpr const char* kDock = "525400ABCDEF";

DecodedFingerprint Decoded(const std::string& plain) {
  return SplitPlainText(plain);
}

struct CompareCase {
  const char* note;
  std::string a;
  std::string b;
  bool same_machine;
  bool same_uuid;
  bool same_cpu;
  bool addresses_determined;
  Texts common;
  Texts only_a;
  Texts only_b;
};

std::vector<CompareCase> CompareCases() {
  return {
      {"the same report twice",
       Plain(kUuid, {kEth, kWifi}),
       Plain(kUuid, {kEth, kWifi}),
       true,
       true,
       true,
       true,
       {kEth, kWifi},
       {},
       {}},
      {"the same addresses in another order",
       Plain(kUuid, {kEth, kWifi}),
       Plain(kUuid, {kWifi, kEth}),
       true,
       true,
       true,
       true,
       {kEth, kWifi},
       {},
       {}},
      {"a docking station's adapter added",
       Plain(kUuid, {kEth, kWifi}),
       Plain(kUuid, {kDock, kEth, kWifi}),
       true,
       true,
       true,
       true,
       {kEth, kWifi},
       {},
       {kDock}},
      {"an adapter removed",
       Plain(kUuid, {kEth, kWifi}),
       Plain(kUuid, {kWifi}),
       true,
       true,
       true,
       true,
       {kWifi},
       {kEth},
       {}},
      {"the UUID in another case (Windows and Linux on one board)",
       Plain(kUuid, {kEth}),
       Plain("4c4c4544003730108052b4c04f564433", {kEth}),
       true,
       true,
       true,
       true,
       {kEth},
       {},
       {}},
      {"every address replaced",
       Plain(kUuid, {kEth, kWifi}),
       Plain(kUuid, {kDock}),
       false,
       true,
       true,
       true,
       {},
       {kEth, kWifi},
       {kDock}},
      {"another product UUID",
       Plain(kUuid, {kEth}),
       Plain("4C4C4544003730108052B4C04F564434", {kEth}),
       false,
       false,
       true,
       true,
       {kEth},
       {},
       {}},
      {"another processor",
       Plain(kUuid, {kEth}),
       Plain(kUuid, {kEth}, 0x178BFBFF, 0x00B00F21),
       false,
       true,
       false,
       true,
       {kEth},
       {},
       {}},
      {"groups that cannot be split, the same",
       Plain(kUuid, {kEth, "00000000"}),
       Plain(kUuid, {kEth, "00000000"}),
       true,
       true,
       true,
       false,
       {},
       {},
       {}},
      {"groups that cannot be split, different: UUID and processor decide",
       Plain(kUuid, {kEth, "00000000"}),
       Plain(kUuid, {kWifi, "00000000"}),
       true,
       true,
       true,
       false,
       {},
       {},
       {}},
  };
}

TEST(CompareFingerprints, DecidesComponentByComponent) {
  for (const CompareCase& c : CompareCases()) {
    SCOPED_TRACE(c.note);
    const Comparison comparison = CompareFingerprints(Decoded(c.a), Decoded(c.b));
    EXPECT_EQ(comparison.same_machine, c.same_machine);
    EXPECT_EQ(comparison.same_uuid, c.same_uuid);
    EXPECT_EQ(comparison.same_cpu, c.same_cpu);
    ASSERT_EQ(comparison.addresses.has_value(), c.addresses_determined);
    if (comparison.addresses) {
      EXPECT_EQ(comparison.addresses->common, c.common);
      EXPECT_EQ(comparison.addresses->only_a, c.only_a);
      EXPECT_EQ(comparison.addresses->only_b, c.only_b);
    }
  }
}

}  // namespace
