/*
 * Checks the way from a decoded plain text to what it says about a host. SplitPlainText cuts the
 * text into a UUID, a group of adapter addresses and a processor signature, whose halves come out
 * as edx and eax. CpuFeatureNames reads the first kind of word, while SignatureArchitecture tells
 * whether the second is for DecodeCpuVersion or DecodeMidr. The tests walk tables of cases, and
 * SCOPED_TRACE puts the case's note into a failure message.
 */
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

// A plain text that must be accepted. An address group that cannot be split is no error: the text
// still decodes, with the group kept whole and no addresses listed.
struct LayoutCase {
  const char* note;
  std::string plain;
  Texts addresses;  // empty: the group is not split
};

// `count` distinct Ethernet addresses, the last one again when `repeat`.
Texts ManyAddresses(std::size_t count, bool repeat) {
  Texts addresses;
  for (std::size_t i = 1; i <= count; ++i) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    // The last two digits are i in hexadecimal, so i = 40 gives 0242AC110028; the endings start
    // over at i = 257. The braces make a string of the two characters, where parentheses would
    // take the first as a repeat count.
    addresses.push_back("0242AC1100" + std::string{kDigits[i / 16 % 16], kDigits[i % 16]});
  }
  if (repeat) {
    // Needs a count of at least 1, as back() of an empty vector is undefined.
    addresses.push_back(addresses.back());
  }
  return addresses;
}

// The group has no separators, so only its length and the pieces it would give can tell the
// addresses. The 8 and 16 digits of "0242AC11" and "00020242AC110002" join to 24, which cut by 12
// read 0242AC110002 twice; one set does not hold an address twice, so the group stays whole. The
// 12 and 8 digits of an Ethernet and a 4-byte address make 20, no multiple of 12.
std::vector<LayoutCase> LayoutCases() {
  const Texts many = ManyAddresses(40, false);
  const Texts many_repeat = ManyAddresses(40, true);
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
      {"40 Ethernet addresses", Plain(kUuid, many), many},
      {"41 pieces of 12 digits, the last two the same", Plain(kUuid, many_repeat), {}},
  };
}

TEST(SplitPlainText, SplitsUuidAddressesAndSignature) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.note);
    // std::get throws when the outcome holds a LayoutFault instead, which ends the test at that
    // case.
    const DecodedFingerprint decoded = std::get<DecodedFingerprint>(SplitPlainText(c.plain));
    EXPECT_EQ(decoded.uuid, c.plain.substr(0, 32));
    EXPECT_EQ(decoded.addresses, c.addresses);
    EXPECT_EQ(decoded.addresses_split, !c.addresses.empty());
    // 48 is the 32 digits of the UUID and the 16 of the signature. With one Ethernet address the
    // text has 60 characters, which leaves a group of 12. The group is expected as written whether
    // or not it was split.
    EXPECT_EQ(decoded.address_group, c.plain.substr(32, c.plain.size() - 48));
    EXPECT_EQ(decoded.cpu_signature, "BFEBFBFF000906EA");
    EXPECT_EQ(decoded.edx, fixtures::kEdx);
    EXPECT_EQ(decoded.eax, fixtures::kEax);
  }
}

// A plain text that must be refused, with a piece of the message that shows it was refused for the
// right reason and not by some other check.
struct UndecodableCase {
  const char* note;
  std::string plain;
  const char* message_part;
};

// The text of 19 characters loses 16 to the signature, and the 3 that remain for the UUID are the
// number its message gives. Lower case is refused in the signature and in the addresses, though
// LayoutCases has a UUID in lower case that is accepted.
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
    // get_if gives null when the text was accepted. ASSERT_NE then leaves the test, so the line
    // below never reads through a null pointer.
    ASSERT_NE(fault, nullptr) << "accepted";
    EXPECT_NE(fault->message.find(c.message_part), std::string::npos) << fault->message;
  }
}

TEST(InspectReport, RefusesAReportDecodedWithAnotherKey) {
  const std::string report = fixtures::Report(Plain(kUuid, {"0242AC110002"}));
  const std::string other_key = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB";
  try {
    InspectReport(report, other_key);
    // Reached only when nothing was thrown. FAIL records the failure and returns from the test; an
    // exception of a type other than InspectError is not caught here and fails the test as well.
    FAIL() << "decoded with the wrong key";
  } catch (const InspectError& error) {
    EXPECT_EQ(error.problem(), Problem::kUndecodableLayout);
    EXPECT_EQ(error.line(), 3u) << "the fingerprint's first line";
    EXPECT_NE(std::string(error.what()).find("key is probably not"), std::string::npos);
  }
}

// The UUID's 32 digits are grouped 8-4-4-4-12. Addresses may have any of the lengths in
// LayoutCases, so the colons go between pairs and a single pair gets none.
TEST(Formatting, WritesUuidInGroupsAndAddressesInPairs) {
  EXPECT_EQ(FormatUuid("4C4C4544003730108052B4C04F564433"), "4C4C4544-0037-3010-8052-B4C04F564433");
  EXPECT_EQ(FormatAddress("0242AC110002"), "02:42:AC:11:00:02");
  EXPECT_EQ(FormatAddress("00000000000000E0"), "00:00:00:00:00:00:00:E0");
  EXPECT_EQ(FormatAddress("7F"), "7F");
}

// The expected value is written as family, model, stepping, in that order.
struct VersionCase {
  const char* note = nullptr;
  std::uint32_t eax = 0;
  CpuVersion expected;
};

// Signatures of real processors, with the family, model and stepping their
// makers and Linux's /proc/cpuinfo give for them.
std::vector<VersionCase> VersionCases() {
  // In 0x000906EA the lowest digit A is stepping 10, the digit E with the extended model 9 in
  // front makes model 0x9E, which is 158, and the family digit is 6. In 0x00870F10 the family
  // digit is 0xF, so the extended family 8 is added to it and gives 0x17, while the extended model
  // 7 and the digit 1 give 0x71.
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

// Names come in bit order from bit 0 up, and a reserved bit that is set is still reported, by its
// number. 0xBFEBFBFF has bits 10, 18, 20 and 30 clear, so 28 of the 32 names are left.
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
    // Compares whole vectors, so a wrong order fails just as a missing name does.
    EXPECT_EQ(CpuFeatureNames(c.edx), c.names);
  }
}

struct ArchitectureCase {
  const char* note;
  std::uint32_t version;
  CpuArchitecture expected;
};

// The version words of both kinds, at the edges of the rule.
std::vector<ArchitectureCase> ArchitectureCases() {
  // The top four bits decide: zero reads as x86, anything else as arm64. 0x0FFF0FFF and 0x10000000
  // are the cases on either side of that edge, and 0x413FD0C1 has 4 there. An implementer of 0x00
  // leaves those bits zero, so such a word cannot be told from an x86 one.
  return {
      {"Intel Core i7-8700", 0x000906EA, CpuArchitecture::kX86},
      {"the highest extended family x86 can have below the reserved bits", 0x0FFF0FFF,
       CpuArchitecture::kX86},
      {"Neoverse N1 (implementer 0x41, Arm)", 0x413FD0C1, CpuArchitecture::kArm64},
      {"AmpereOne (implementer 0xC0, the highest assigned)", 0xC00FAC30, CpuArchitecture::kArm64},
      {"implementer 0x10: the lowest with the top four bits set", 0x10000000,
       CpuArchitecture::kArm64},
      {"implementer 0x00, reserved for software models: reads as x86", 0x000F0510,
       CpuArchitecture::kX86},
  };
}

TEST(CpuMeaning, TellsArmFromX86ByTheVersionWordsTopBits) {
  for (const ArchitectureCase& c : ArchitectureCases()) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(SignatureArchitecture(c.version), c.expected);
  }
  EXPECT_EQ(ArchitectureName(CpuArchitecture::kX86), "x86");
  EXPECT_EQ(ArchitectureName(CpuArchitecture::kArm64), "arm64");
}

struct MidrCase {
  const char* note;
  std::uint32_t midr;
  // In the order of the word's bits from the top, 8, 4, 4, 12 and 4 bits wide: 0x413FD0C1 reads
  // 41, 3, F, D0C, 1.
  unsigned implementer, variant, architecture, part, revision;
  const char* implementer_name;  // "": unknown
  const char* part_name;         // "": unknown
};

// MIDR_EL1 of real processors, as Linux's /proc/cpuinfo shows their fields
// (CPU implementer, variant, architecture 8 for 0xF, part, revision).
std::vector<MidrCase> MidrCases() {
  return {
      {"AWS Graviton2, Ampere Altra", 0x413FD0C1, 0x41, 3, 0xF, 0xD0C, 1, "Arm", "Neoverse N1"},
      {"qemu's neoverse-n1", 0x414FD0C1, 0x41, 4, 0xF, 0xD0C, 1, "Arm", "Neoverse N1"},
      {"AWS Graviton3", 0x411FD401, 0x41, 1, 0xF, 0xD40, 1, "Arm", "Neoverse V1"},
      {"AWS Graviton4", 0x410FD4F1, 0x41, 0, 0xF, 0xD4F, 1, "Arm", "Neoverse V2"},
      {"NVIDIA Grace", 0x410FD4F0, 0x41, 0, 0xF, 0xD4F, 0, "Arm", "Neoverse V2"},
      {"Azure Cobalt 100", 0x410FD490, 0x41, 0, 0xF, 0xD49, 0, "Arm", "Neoverse N2"},
      {"Raspberry Pi 3", 0x410FD034, 0x41, 0, 0xF, 0xD03, 4, "Arm", "Cortex-A53"},
      {"Raspberry Pi 4, AWS Graviton", 0x410FD083, 0x41, 0, 0xF, 0xD08, 3, "Arm", "Cortex-A72"},
      {"Raspberry Pi 5", 0x414FD0B1, 0x41, 4, 0xF, 0xD0B, 1, "Arm", "Cortex-A76"},
      {"AmpereOne", 0xC00FAC30, 0xC0, 0, 0xF, 0xAC3, 0, "Ampere", "AmpereOne"},
      {"Apple M1, performance core (Asahi Linux)", 0x611F0231, 0x61, 1, 0xF, 0x023, 1, "Apple",
       "M1 Firestorm"},
      {"Qualcomm Snapdragon 835, efficiency core", 0x51AF8014, 0x51, 0xA, 0xF, 0x801, 4, "Qualcomm",
       "Kryo 2xx Silver"},
      {"NVIDIA Jetson AGX Xavier", 0x4E0F0040, 0x4E, 0, 0xF, 0x004, 0, "NVIDIA", "Carmel"},
      {"Arm's part not in the table", 0x410FDFF0, 0x41, 0, 0xF, 0xDFF, 0, "Arm", ""},
      {"Arm's Neoverse N1 part under another implementer is not an N1", 0x510FD0C0, 0x51, 0, 0xF,
       0xD0C, 0, "Qualcomm", ""},
      {"an implementer not assigned", 0xEE0F1230, 0xEE, 0, 0xF, 0x123, 0, "", ""},
  };
}

// A part number means something only together with its implementer: 0xD0C is named under 0x41 and
// stays unnamed under 0x51. Variant and revision do not change the name, as the two Neoverse N1
// rows with variants 3 and 4 show. An unknown part keeps its implementer's name, and the numbers
// are split out even when both names are empty.
TEST(CpuMeaning, SplitsMidrAndNamesImplementerAndPart) {
  for (const MidrCase& c : MidrCases()) {
    SCOPED_TRACE(c.note);
    const ArmProcessor processor = DecodeMidr(c.midr);
    EXPECT_EQ(processor.implementer, c.implementer);
    EXPECT_EQ(processor.variant, c.variant);
    EXPECT_EQ(processor.architecture, c.architecture);
    EXPECT_EQ(processor.part, c.part);
    EXPECT_EQ(processor.revision, c.revision);
    EXPECT_EQ(processor.implementer_name, c.implementer_name);
    EXPECT_EQ(processor.part_name, c.part_name);
  }
}

}  // namespace
