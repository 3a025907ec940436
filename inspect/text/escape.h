// Text from outside (a file name, above all) as it can safely be written on
// a terminal: nothing in it can end a line or act as a control sequence.
#pragma once

#include <string>
#include <string_view>

// What a backslash in a name is. Where a name may hold one (Linux and the
// other POSIX systems) it is written "\\", so that a name with a backslash
// and "n" cannot print like one with a line feed; on Windows it separates a
// path's folders and cannot be part of a name, so a path reads as it is.
enum class Backslash { kKept, kEscaped };

// The choice of the system the tool runs on (escape_posix.cpp,
// escape_windows.cpp).
Backslash NativeBackslash();

// `text` with every byte that could end a line or control the terminal
// written as a C escape, as `ls -b` writes names: "\n", "\r", "\t" and the
// like for their characters, "\ooo" (three octal digits) for other control
// characters, DEL, the C1 controls U+0080 to U+009F, the bidirectional
// controls U+202A to U+202E and U+2066 to U+2069 (which reorder what follows
// them on the line; each of their three bytes) and bytes that are not UTF-8;
// a backslash as `backslash` says. Printable ASCII and valid UTF-8 stay as
// they are. The JSON output is where a name is kept exactly.
std::string EscapeForTerminal(std::string_view text, Backslash backslash = NativeBackslash());
