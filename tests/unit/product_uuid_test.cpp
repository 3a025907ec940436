#include "hostinfo/product_uuid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte by byte: g++ 12 at -O3 reports a false out-of-bounds copy for
// vector::insert after a short initialiser list.
template <typename Range>
void Append(Bytes& bytes, const Range& more) {
  for (const auto byte : more) {
    bytes.push_back(static_cast<std::uint8_t>(byte));
  }
}

// One SMBIOS structure: the header (type, length, handle), the rest of the
// formatted area and the string set. `length` is the header's length byte;
// it is normally 4 + formatted.size(), and differs only where a case says so.
Bytes Structure(std::uint8_t type, std::uint8_t length, const Bytes& formatted,
                const std::vector<std::string>& strings = {}) {
  Bytes bytes = {type, length, 0x00, 0x01};
  Append(bytes, formatted);
  for (const std::string& text : strings) {
    Append(bytes, text);
    bytes.push_back(0);
  }
  // A string set ends with one more zero byte; an empty one is two zero bytes.
  if (strings.empty()) {
    bytes.push_back(0);
  }
  bytes.push_back(0);
  return bytes;
}

Bytes Table(const std::vector<Bytes>& structures) {
  Bytes table;
  for (const Bytes& structure : structures) {
    Append(table, structure);
  }
  return table;
}

Bytes Truncated(Bytes bytes, std::size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

// The example of the SMBIOS reference (DSP0134, 7.2.1): the UUID
// {00112233-4455-6677-8899-AABBCCDDEEFF} is stored as these bytes.
const Bytes kSpecExampleUuid = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const char kSpecExampleText[] = "00112233-4455-6677-8899-AABBCCDDEEFF";

// System Information as SMBIOS 2.1 and later lay it out: manufacturer,
// product name, version and serial number (string numbers 1 to 4), the UUID
// at 08h, then wake-up type; 2.4 added SKU number and family.
Bytes SystemInformationArea(const Bytes& uuid = kSpecExampleUuid, std::uint8_t length = 0x19) {
  Bytes formatted = {1, 2, 3, 4};
  Append(formatted, uuid);
  Append(formatted, Bytes{0x06, 5, 6});
  formatted.resize(length - 4u);
  return formatted;
}

Bytes SystemInformation(const Bytes& uuid, std::uint8_t length = 0x1B) {
  return Structure(1, length, SystemInformationArea(uuid, length),
                   {"Maker", "Model", "1.0", "SN123", "SKU", "Family"});
}

// BIOS Information: a Type 0 structure with its strings, the table's usual first entry.
Bytes BiosInformation() {
  return Structure(0, 0x18, Bytes(0x14, 0x01), {"Firmware Maker", "1.2.3", "01/02/2023"});
}

Bytes EndOfTable() {
  return Structure(127, 4, {});
}

struct SmbiosCase {
  const char* note;
  Bytes table;
  std::optional<std::string> expected;
};

Bytes Uuid(std::uint8_t first) {
  Bytes uuid = kSpecExampleUuid;
  uuid[0] = first;
  return uuid;
}

const std::vector<SmbiosCase> kSmbiosCases = {
    {"the SMBIOS reference example: first three fields swapped, upper case",
     Table({BiosInformation(), SystemInformation(kSpecExampleUuid), EndOfTable()}),
     kSpecExampleText},
    {"System Information as the first structure", Table({SystemInformation(kSpecExampleUuid)}),
     kSpecExampleText},
    {"the first System Information structure wins",
     Table({BiosInformation(), SystemInformation(Uuid(0x01)), SystemInformation(Uuid(0x02))}),
     "00112201-4455-6677-8899-AABBCCDDEEFF"},
    {"a structure without strings ends with two zero bytes",
     Table({Structure(32, 0x0B, Bytes(7, 0x00)), SystemInformation(kSpecExampleUuid)}),
     kSpecExampleText},
    {"the SMBIOS 2.1 length (19h) holds the UUID",
     Table({SystemInformation(kSpecExampleUuid, 0x19)}), kSpecExampleText},
    // Windows writes the stored bytes whatever they are; so does the program.
    {"an all-FF UUID (settable, not set) is written as it is",
     Table({SystemInformation(Bytes(16, 0xFF))}), "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
    {"an all-zero UUID is written as it is", Table({SystemInformation(Bytes(16, 0x00))}),
     "00000000-0000-0000-0000-000000000000"},
    {"data after the System Information structure is not read",
     Bytes(Table({SystemInformation(kSpecExampleUuid), Bytes{0xFF, 0x02}})), kSpecExampleText},
    // SMBIOS 2.0 had no UUID field: the structure is whole, the value empty.
    {"a System Information structure too short for a UUID gives an empty text",
     Table({Structure(1, 0x08, {1, 2, 3, 4}, {"Maker", "Model"})}), ""},
    {"one byte short of the UUID's end gives an empty text",
     Table({SystemInformation(kSpecExampleUuid, 0x17)}), ""},

    {"an empty table", Bytes{}, std::nullopt},
    {"no System Information structure before the end of the data",
     Table({BiosInformation(), Structure(3, 0x0D, Bytes(9, 0x00))}), std::nullopt},
    {"End-of-Table before System Information",
     Table({BiosInformation(), EndOfTable(), SystemInformation(kSpecExampleUuid)}), std::nullopt},
    {"a header cut off after three bytes", Table({BiosInformation(), Bytes{1, 0x1B, 0x00}}),
     std::nullopt},
    {"a length below the header's four bytes", Table({Structure(1, 3, {})}), std::nullopt},
    {"a zero length (a loop on a naive walk)", Bytes{0, 0, 0, 0, 0, 0}, std::nullopt},
    {"a formatted area cut off inside the UUID",
     Bytes{1, 0x1B, 0x00, 0x01, 1, 2, 3, 4, 0x33, 0x22, 0x11}, std::nullopt},
    {"a length byte pointing past the end",
     Table({Structure(1, 0xFF, Bytes(0x17, 0x00), {"Maker"})}), std::nullopt},
    {"a string set without its terminating zero pair before System Information",
     Table({Truncated(BiosInformation(), 2)}), std::nullopt},
    {"System Information's own string set cut off",
     Truncated(SystemInformation(kSpecExampleUuid), 2), std::nullopt},
    {"a single zero where an empty string set needs two",
     Truncated(Structure(1, 0x19, SystemInformationArea()), 1), std::nullopt},
};

TEST(SmbiosProductUuid, ReadsTheFirstSystemInformationStructure) {
  for (const auto& c : kSmbiosCases) {
    EXPECT_EQ(SmbiosProductUuid(c.table), c.expected) << c.note;
  }
}

// Every prefix of a valid table that stops before its System Information
// structure is complete must be refused, never read past its end (the
// sanitizer build checks the latter).
TEST(SmbiosProductUuid, RefusesEveryTruncationOfAValidTable) {
  const Bytes system = SystemInformation(kSpecExampleUuid);
  const Bytes table = Table({BiosInformation(), system, EndOfTable()});
  const std::size_t complete = table.size() - EndOfTable().size();
  for (std::size_t size = 0; size < complete; ++size) {
    const Bytes prefix(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(SmbiosProductUuid(prefix), std::nullopt) << size << " of " << table.size();
  }
  EXPECT_EQ(SmbiosProductUuid(Bytes(table.begin(), table.begin() + complete)), kSpecExampleText);
}

struct TextCase {
  const char* note;
  const char* contents;
  std::optional<std::string> expected;
};

// The kernel writes product_uuid as lower-case 8-4-4-4-12 and a newline.
const std::vector<TextCase> kDmiAttributeCases = {
    {"as the kernel writes it", "00112233-4455-6677-8899-aabbccddeeff\n", kSpecExampleText},
    {"without the newline", "00112233-4455-6677-8899-aabbccddeeff", kSpecExampleText},
    {"upper case stays", "4C4C4544-0038-3610-8044-B4C04F333432\n",
     "4C4C4544-0038-3610-8044-B4C04F333432"},
    {"empty", "", std::nullopt},
    {"only a newline", "\n", std::nullopt},
    {"two newlines", "00112233-4455-6677-8899-aabbccddeeff\n\n", std::nullopt},
    {"a trailing space", "00112233-4455-6677-8899-aabbccddeeff \n", std::nullopt},
    {"one digit short", "00112233-4455-6677-8899-aabbccddeef\n", std::nullopt},
    {"a dash moved", "0011223-34455-6677-8899-aabbccddeeff\n", std::nullopt},
    {"no dashes", "00112233445566778899aabbccddeeff\n", std::nullopt},
    {"a letter beyond F", "00112233-4455-6677-8899-aabbccddeefg\n", std::nullopt},
    {"braces", "{00112233-4455-6677-8899-aabbccddee}\n", std::nullopt},
};

TEST(ProductUuidFromDmiAttribute, AcceptsOnlyAUuidAndUpperCasesIt) {
  for (const auto& c : kDmiAttributeCases) {
    EXPECT_EQ(ProductUuidFromDmiAttribute(c.contents), c.expected) << c.note;
  }
}

// machine-id(5): 32 lower-case hexadecimal digits and a newline.
const std::vector<TextCase> kMachineIdCases = {
    {"as systemd writes it", "3d1219c7c4c5404aaa1f6d2a48adfda4\n",
     "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4"},
    {"without the newline", "00112233445566778899aabbccddeeff", kSpecExampleText},
    {"upper case is accepted", "00112233445566778899AABBCCDDEEFF\n", kSpecExampleText},
    {"empty (an image not yet booted)", "", std::nullopt},
    {"only a newline", "\n", std::nullopt},
    {"systemd's first-boot marker", "uninitialized\n", std::nullopt},
    {"31 digits", "00112233445566778899aabbccddeef\n", std::nullopt},
    {"33 digits", "00112233445566778899aabbccddeeff0\n", std::nullopt},
    {"already in UUID form", "00112233-4455-6677-8899-aabbccddeeff\n", std::nullopt},
    {"a non-hexadecimal letter", "00112233445566778899aabbccddeefz\n", std::nullopt},
    {"two newlines", "00112233445566778899aabbccddeeff\n\n", std::nullopt},
    {"a carriage return", "00112233445566778899aabbccddeeff\r\n", std::nullopt},
};

TEST(ProductUuidFromMachineId, AcceptsOnly32HexDigitsAndFormatsThemAsAUuid) {
  for (const auto& c : kMachineIdCases) {
    EXPECT_EQ(ProductUuidFromMachineId(c.contents), c.expected) << c.note;
  }
}

}  // namespace
