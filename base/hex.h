// Hexadecimal writing shared by the program and the vendor tool. The host
// identifiers are written in upper case, the check digest in lower case;
// both are always zero-padded to full width.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Two upper-case hexadecimal digits per byte, zero-padded, no separators.
std::string HexUpper(std::span<const std::uint8_t> bytes);

// Two lower-case hexadecimal digits per byte, zero-padded, no separators.
std::string HexLower(std::span<const std::uint8_t> bytes);

// Whether `digits` are HexLower(bytes), compared without writing them.
bool EqualsHexLower(std::span<const std::uint8_t> bytes, std::string_view digits);

// A 32-bit word as 8 upper-case hexadecimal digits.
std::string HexUpperWord(std::uint32_t value);
