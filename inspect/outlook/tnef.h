// TNEF ([MS-OXTNEF]), the winmail.dat that Exchange and Outlook attach to
// mail: its attributes, the MAPI properties of the message and of each
// attachment (read as .msg files' are), and embedded messages, TNEF in their
// turn, read into the same OutlookMessage as a .msg file.
#pragma once

#include <cstddef>
#include <string_view>

#include "inspect/outlook/outlook_message.h"
#include "inspect/text/work_budget.h"

inline constexpr std::size_t kLargestTnef = std::size_t{64} << 20;

// The bytes TNEF starts with ([MS-OXTNEF] 2.1.3.1): 0x223E9F78, little-endian.
inline constexpr std::string_view kTnefSignature{"\x78\x9F\x3E\x22", 4};

// The message `bytes` holds. Without TNEF's signature, nothing but the
// problem; an attribute whose checksum does not match is not used and is
// named (kBadChecksum), one cut short ends the reading (kBadProperties).
// The bytes of the message and of each embedded message are taken from
// `work`; what is past it is named (kTooLarge).
OutlookMessage ReadTnef(std::string_view bytes, WorkBudget& work);
// The same, with a budget of its own: the file's alone.
OutlookMessage ReadTnef(std::string_view bytes);
