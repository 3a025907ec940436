// The parts of a decoded fingerprint: the product UUID, the adapter
// addresses and the processor signature, joined without separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DecodedFingerprint {
  // The product UUID without dashes: 32 hexadecimal digits in the case the
  // host reported them.
  std::string uuid;
  // Every character between the UUID and the processor signature:
  // upper-case hexadecimal, two digits per address byte.
  std::string address_group;
  // The addresses, in the order the fingerprint holds them (which carries no
  // meaning). Empty when the group could not be split: see SplitPlainText.
  std::vector<std::string> addresses;
  bool addresses_split = false;
  // The last 16 characters: CPUID.1:EDX then CPUID.1:EAX, 8 upper-case
  // hexadecimal digits each.
  std::string cpu_signature;
  std::uint32_t edx = 0;
  std::uint32_t eax = 0;
};

// Splits the decoded text of a fingerprint. The processor signature is the
// last 16 characters and the product UUID the first 32; what lies between is
// the address group, which is split
// - into addresses of 12 digits (6-byte Ethernet and Wi-Fi addresses) when
//   its length is a multiple of 12 and no piece is the excluded all-zero
//   address or occurs twice (which would show that the cut is wrong);
// - otherwise, when it has at most 16 digits, into one address of that length
//   (an 8-byte address of a tunnel or InfiniBand interface, say);
// - otherwise not at all: addresses of different lengths joined without
//   separator cannot be told apart, so the group is kept whole and
//   addresses_split is false.
// Throws InspectError (undecodable layout, reported on `line`) when the text
// is not made of these parts: too short for a UUID and an address, a UUID or
// an address that is not hexadecimal, a processor signature that is not 16
// upper-case hexadecimal digits, an odd number of address digits. Text
// decoded with another key than the report was made with fails here.
DecodedFingerprint SplitPlainText(std::string_view plain, std::size_t line);

// 32 UUID digits in groups of 8-4-4-4-12 joined by dashes.
std::string FormatUuid(std::string_view uuid);

// Address digits in pairs joined by colons: AA:BB:CC:DD:EE:FF.
std::string FormatAddress(std::string_view hex);
