// Compound files ([MS-CFB], version 3) written by hand for the Outlook
// room's hostile cases: the header and the directory entries. Every stream
// stands in regular sectors (a mini stream cutoff of 0), so that the tests
// may break or share the chains they mean to.
#pragma once

#include <cstdint>
#include <string>

#include "tnef_builder.h"

namespace cfb_test {

inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// The header of a file whose one FAT sector is sector 0, whose directory
// starts at sector 1, with the DIFAT chain given.
inline std::string Header(std::uint32_t fat_sectors = 1, std::uint32_t first_difat = kEndOfChain,
                          std::uint32_t difat_count = 0) {
  using tnef_test::Put32;
  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.resize(512, '\0');
  header[24] = 0x3E;
  header[26] = 3;
  header[28] = '\xFE';
  header[29] = '\xFF';
  header[30] = 9;
  header[32] = 6;
  Put32(header, 44, fat_sectors);
  Put32(header, 48, 1);
  Put32(header, 56, 0);  // every stream in regular sectors
  Put32(header, 60, kEndOfChain);
  Put32(header, 68, first_difat);
  Put32(header, 72, difat_count);
  for (int i = 0; i < 109; ++i) {
    Put32(header, 76 + 4 * i, i == 0 ? 0 : kNoStream);
  }
  return header;
}

// A directory entry of 128 bytes: `type` 1 a storage, 2 a stream, 5 the
// root; its siblings and child by number, its first sector and size.
inline std::string DirectoryEntry(const std::string& name, std::uint8_t type, std::uint32_t left,
                                  std::uint32_t right, std::uint32_t child, std::uint32_t start,
                                  std::uint32_t size) {
  std::string raw;
  for (const char c : name) {
    raw.push_back(c);
    raw.push_back('\0');
  }
  raw.append(2, '\0');
  const auto name_bytes = static_cast<std::uint16_t>(raw.size());
  raw.resize(64, '\0');
  tnef_test::Append16(raw, name_bytes);
  raw.push_back(static_cast<char>(type));
  raw.push_back(1);
  for (const std::uint32_t value : {left, right, child}) {
    tnef_test::Append32(raw, value);
  }
  raw.resize(116, '\0');
  tnef_test::Append32(raw, start);
  tnef_test::Append32(raw, size);
  tnef_test::Append32(raw, 0);
  return raw;
}

}  // namespace cfb_test
