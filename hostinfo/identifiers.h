// Pure conversions from the raw values the platform layers fetch to the
// identifier texts. Portable, and tested on every build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The text with every "-" removed; nothing else is changed.
std::string RemoveDashes(std::string_view text);

// UTF-16 to 8-bit text: every unit below 256 becomes the byte of the same
// value. Throws std::range_error("bad conversion") on any other unit.
std::string NarrowFromUtf16(std::u16string_view wide);

// The set of address texts for the physical addresses of the host's adapters:
// empty addresses and the excluded value are left out, duplicates collapse.
// Throws FingerprintException with the no-address message when the set would
// be empty.
std::unordered_set<std::string> CollectAddressTexts(
    const std::vector<std::vector<std::uint8_t>>& physical_addresses);

// The value of a MIDR_EL1 file of sysfs
// (/sys/devices/system/cpu/cpuN/regs/identification/midr_el1), which the
// kernel writes as "0x" and 16 hexadecimal digits and a newline. Only the
// low 32 bits hold the register's fields; the high half is reserved as zero.
// Returns std::nullopt for anything else, a set reserved bit included: a
// value the program does not understand is not guessed at.
std::optional<std::uint32_t> ParseMidrText(std::string_view text);
