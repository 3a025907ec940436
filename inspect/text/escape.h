// Text from outside (a file name, above all) as it can safely be written on
// a terminal: nothing in it can end a line or act as a control sequence.
#pragma once

#include <string>
#include <string_view>

// `text` with every byte that could end a line or control the terminal
// written as a C escape, as `ls -b` writes names: "\n", "\r", "\t" and the
// like for their characters, "\ooo" (three octal digits) for other control
// characters, DEL, the C1 controls U+0080 to U+009F and bytes that are not
// UTF-8. Printable ASCII and valid UTF-8 stay as they are; so does "\", so
// that a Windows path reads as it is (no name of Windows holds a control
// character). The JSON output is where a name is kept exactly.
std::string EscapeForTerminal(std::string_view text);
