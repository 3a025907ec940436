// Windows code pages, as MAPI properties (PR_INTERNET_CPID, PR_MESSAGE_CODEPAGE),
// TNEF's attOemCodepage and RTF's \ansicpg name them, turned into the charsets
// the mail reader decodes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/text/charset.h"

// The code page of 8-bit strings where a message, or an RTF body, names
// none: windows-1252, the ANSI code page of Western Windows.
inline constexpr std::uint32_t kDefaultCodePage = 1252;

// The charset of a Windows code page; kOther for one we do not decode (the
// double-byte Asian code pages, the other single-byte ones), whose bytes are
// then passed on as they are: report text is ASCII in all of them.
Charset CharsetOfCodePage(std::uint32_t code_page);

// Appends `bytes`, written in `code_page`, as UTF-8 (see AppendAsUtf8).
void AppendCodePage(std::string& out, std::string_view bytes, std::uint32_t code_page);
