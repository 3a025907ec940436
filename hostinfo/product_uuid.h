// Pure conversions from the raw sources of the product UUID to the text
// Windows Management Instrumentation reports for it: upper-case hexadecimal
// in groups of 8, 4, 4, 4 and 12 digits joined by dashes. Portable, and
// tested on every build; the platform layer only fetches the bytes.
//
// Every function returns std::nullopt when its input is malformed, so that the
// caller can refuse the source instead of guessing at it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The UUID field of the first System Information (Type 1) structure of an
// SMBIOS structure table (the bytes of /sys/firmware/dmi/tables/DMI). Its first
// three fields are stored little-endian and are written most significant byte
// first, whatever the table's SMBIOS version, as Windows does.
//
// Returns an empty text when that structure is too short to hold a UUID
// (SMBIOS 2.0 had none). Returns std::nullopt when the table has no Type 1
// structure before its end or its End-of-Table structure, or when any
// structure up to and including that Type 1 is cut off or malformed: a header
// past the end, a length below the header's, a formatted area past the end,
// a string set without its terminating pair of zero bytes.
std::optional<std::string> SmbiosProductUuid(std::span<const std::uint8_t> table);

// The kernel's product_uuid attribute (/sys/class/dmi/id/product_uuid): a
// UUID in groups of 8-4-4-4-12 hexadecimal digits, optionally followed by
// one newline. Returned upper-cased, with no other change.
std::optional<std::string> ProductUuidFromDmiAttribute(std::string_view contents);

// A machine-id file (/etc/machine-id): exactly 32 hexadecimal digits,
// optionally followed by one newline. Returned upper-cased in groups of
// 8-4-4-4-12 digits joined by dashes.
std::optional<std::string> ProductUuidFromMachineId(std::string_view contents);
