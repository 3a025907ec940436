// UTF-8 written and checked, and the UTF-16 of Windows' names, arguments and
// console as UTF-8 and back: one encoder and one checker for both programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Appends `code_point` in UTF-8. Surrogates and values beyond U+10FFFF become
// U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);

// The length of the well-formed UTF-8 sequence at `at` in `text`, or 0 when
// none starts there (RFC 3629: no overlong forms, no surrogates, nothing
// beyond U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// How much of `text` ends on a whole UTF-8 sequence: all of it but a lead
// byte at its end whose continuation bytes have not come yet (at most three
// bytes held back). What is not UTF-8 at all is not held back.
std::size_t WholeUtf8Prefix(std::string_view text);

// Windows' wide text (UTF-16: a file's name, an argument) as UTF-8, losing
// nothing. A name there is any sequence of 16-bit units, so it may hold a
// surrogate without its pair: such a unit is written as the three bytes its
// value would take (ED A0 80 to ED BF BF, as WTF-8 does). That is never
// well-formed UTF-8, so the name shows as not UTF-8 where it is written
// (escaped on a terminal, with its bytes in JSON), and WideFromUtf8
// gives the unit back, so the file can still be opened.
std::string Utf8FromWide(std::u16string_view units);

// The inverse, for a name or a text to hand to Windows: UTF-8, with a
// surrogate's three bytes as that unit. A byte that starts no sequence becomes U+FFFD,
// naming no file that exists rather than another one.
std::u16string WideFromUtf8(std::string_view text);
