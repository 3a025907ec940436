// The program's command line as UTF-8, whatever the system gives.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name. On Linux they are main's, bytes as
// they came. On Windows main's are in the ANSI code page, which cannot hold
// most names ("報告.txt" arrives as "??.txt"); they are read again from the
// process's UTF-16 command line and written in UTF-8 losing nothing
// (Utf8FromWide), so a name typed or pasted opens the file it names.
std::vector<std::string> ProgramArguments(int argc, char** argv);
