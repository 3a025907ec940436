#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fingerprint/layout.h"
#include "inspect/decide/cpu_meaning.h"
#include "inspect/decide/inspection.h"
#include "inspect/read/inspect_error.h"
#include "report_fixtures.h"

namespace {

using fixtures::kUuid;
using fixtures::Plain;
using Texts = std::vector<std::string>;

struct LayoutCase {
  const char* note;
  std::string plain;
  Texts addresses;  // empty: the group is not split
};

std::vector<LayoutCase> LayoutCases() {
  return {
      {"one Ethernet address", Plain(kUuid, {"0242AC110002"}), {"0242AC110002"}},
      {"three Ethernet addresses, in the order the set gave them",
       Plain(kUuid, {"525400ABCDEF", "0242AC110002", "F8BC12000001"}),
       {"525400ABCDEF", "0242AC110002", "F8BC12000001"}},
      {"a UUID in lower case, as a Linux machine-id gives it",
       Plain("3d1219c7c4c5404aaa1f6d2a48adfda4", {"0242AC110002"}),
       {"0242AC110002"}},
      {"one 8-byte address (a tunnel or InfiniBand interface)",
       Plain(kUuid, {"00000000000000E0"}),
       {"00000000000000E0"}},
      {"one 4-byte address", Plain(kUuid, {"C0A80001"}), {"C0A80001"}},
      {"one 1-byte address, the shortest there is", Plain(kUuid, {"7F"}), {"7F"}},
      {"an Ethernet and a 4-byte address cannot be told apart",
       Plain(kUuid, {"0242AC110002", "00000000"}),
       {}},
      {"36 digits that cut into 12 would give the excluded all-zero address",
       Plain(kUuid, {"00000000", "0000000000000000", "0242AC110002"}),
       {}},
      {"24 digits that cut into 12 would give one address twice",
       Plain(kUuid, {"0242AC11", "00020242AC110002"}),
       {}},
  };
}

TEST(SplitPlainText, SplitsUuidAddressesAndSignature) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.note);
    const DecodedFingerprint decoded = std::get<DecodedFingerprint>(SplitPlainText(c.plain));
    EXPECT_EQ(decoded.uuid, c.plain.substr(0, 32));
    EXPECT_EQ(decoded.addresses, c.addresses);
    EXPECT_EQ(decoded.addresses_split, !c.addresses.empty());
    EXPECT_EQ(decoded.address_group, c.plain.substr(32, c.plain.size() - 48));
    EXPECT_EQ(decoded.cpu_signature, "BFEBFBFF000906EA");
    EXPECT_EQ(decoded.edx, fixtures::kEdx);
    EXPECT_EQ(decoded.eax, fixtures::kEax);
  }
}

struct UndecodableCase {
  const char* note;
  std::string plain;
  const char* message_part;
};

std::vector<UndecodableCase> UndecodableCases() {
  return {
      {"processor signature in lower case", std::string(kUuid) + "0242AC110002bfebfbff000906ea",
       "processor signature"},
      {"processor signature with a letter beyond F",
       std::string(kUuid) + "0242AC110002BFEBFBFG000906EA", "processor signature"},
      {"UUID with a letter beyond F",
       "4C4C4544003730108052B4C04F56443G0242AC110002BFEBFBFF000906EA", "product UUID"},
      {"too short for a UUID: 19 characters", "A7" + std::string("B") + "BFEBFBFF000906EA",
       "3 characters"},
      {"no address between UUID and signature", std::string(kUuid) + "BFEBFBFF000906EA",
       "no adapter address"},
      {"an odd number of address digits", std::string(kUuid) + "0242AC11000BFEBFBFF000906EA",
       "odd number"},
      {"an address in lower case", std::string(kUuid) + "0242ac110002BFEBFBFF000906EA",
       "adapter addresses"},
  };
}

TEST(SplitPlainText, RefusesWhatNoHostWrites) {
  for (const UndecodableCase& c : UndecodableCases()) {
    SCOPED_TRACE(c.note);
    const SplitOutcome split = SplitPlainText(c.plain);
    const auto* fault = std::get_if<LayoutFault>(&split);
    ASSERT_NE(fault, nullptr) << "accepted";
    EXPECT_NE(fault->message.find(c.message_part), std::string::npos) << fault->message;
  }
}

TEST(InspectReport, RefusesAReportDecodedWithAnotherKey) {
  const std::string report = fixtures::Report(Plain(kUuid, {"0242AC110002"}));
  const std::string other_key = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB";
  try {
    InspectReport(report, other_key);
    FAIL() << "decoded with the wrong key";
  } catch (const InspectError& error) {
    EXPECT_EQ(error.problem(), Problem::kUndecodableLayout);
    EXPECT_EQ(error.line(), 3u) << "the fingerprint's first line";
    EXPECT_NE(std::string(error.what()).find("key is probably not"), std::string::npos);
  }
}

TEST(Formatting, WritesUuidInGroupsAndAddressesInPairs) {
  EXPECT_EQ(FormatUuid("4C4C4544003730108052B4C04F564433"), "4C4C4544-0037-3010-8052-B4C04F564433");
  EXPECT_EQ(FormatAddress("0242AC110002"), "02:42:AC:11:00:02");
  EXPECT_EQ(FormatAddress("00000000000000E0"), "00:00:00:00:00:00:00:E0");
  EXPECT_EQ(FormatAddress("7F"), "7F");
}

struct VersionCase {
  const char* note = nullptr;
  std::uint32_t eax = 0;
  CpuVersion expected;
};

// Signatures of real processors, with the family, model and stepping their
// makers and Linux's /proc/cpuinfo give for them.
std::vector<VersionCase> VersionCases() {
  return {
      {"Intel Core i7-8700 (06_9EH, stepping 10)", 0x000906EA, {6, 158, 10}},
      {"Intel Pentium 4 (family 0FH, model 2, stepping 9)", 0x00000F29, {15, 2, 9}},
      {"Intel Pentium MMX (family 5, model 4, stepping 3)", 0x00000543, {5, 4, 3}},
      {"AMD Athlon 64 X2 (family 0FH, model 21H)", 0x00020F12, {15, 0x21, 2}},
      {"AMD Ryzen 3000 (family 17H, model 71H)", 0x00870F10, {0x17, 0x71, 0}},
      {"AMD EPYC, Zen 5 (family 1AH, model 2, stepping 1)", 0x00B00F21, {0x1A, 2, 1}},
      {"extended model counts only for families 6 and 0FH", 0x000F0543, {5, 4, 3}},
      {"extended family counts only for family 0FH", 0x0FF706E0, {6, 0x7E, 0}},
      {"processor type bits are not part of family or model", 0x00003F29, {15, 2, 9}},
  };
}

TEST(CpuMeaning, ComputesFamilyModelAndStepping) {
  for (const VersionCase& c : VersionCases()) {
    SCOPED_TRACE(c.note);
    const CpuVersion version = DecodeCpuVersion(c.eax);
    EXPECT_EQ(version.family, c.expected.family);
    EXPECT_EQ(version.model, c.expected.model);
    EXPECT_EQ(version.stepping, c.expected.stepping);
  }
}

struct FeatureCase {
  const char* note;
  std::uint32_t edx;
  Texts names;
};

std::vector<FeatureCase> FeatureCases() {
  return {
      {"no flag", 0, {}},
      {"bit 0 only", 0x00000001, {"fpu"}},
      {"bit 31 only: the top bit is a flag like any other", 0x80000000, {"pbe"}},
      {"the reserved bits 10 and 20", 0x00100400, {"bit10", "bit20"}},
      {"an Intel Core i7-8700: all but the reserved bits, psn and ia64",
       0xBFEBFBFF,
       {"fpu", "vme",  "de",  "pse",  "tsc",  "msr", "pae",   "mce",   "cx8", "apic",
        "sep", "mtrr", "pge", "mca",  "cmov", "pat", "pse36", "clfsh", "ds",  "acpi",
        "mmx", "fxsr", "sse", "sse2", "ss",   "htt", "tm",    "pbe"}},
      {"an AMD EPYC (what /proc/cpuinfo lists, under these names)",
       0x178BFBFF,
       {"fpu", "vme", "de",   "pse", "tsc",   "msr",   "pae", "mce",  "cx8", "apic", "sep", "mtrr",
        "pge", "mca", "cmov", "pat", "pse36", "clfsh", "mmx", "fxsr", "sse", "sse2", "htt"}},
  };
}

TEST(CpuMeaning, NamesTheFeatureFlagsSet) {
  for (const FeatureCase& c : FeatureCases()) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(CpuFeatureNames(c.edx), c.names);
  }
}

}  // namespace
