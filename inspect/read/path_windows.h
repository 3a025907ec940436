// The tool's paths are UTF-8 text; Windows takes and gives UTF-16. Every
// path goes to the system through WidePath and comes back through
// Utf8FromWide (base/unicode.h), so a name in any script, even one that is
// not valid UTF-16, is read and named as it is. For the *_windows.cpp files
// of this room only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// `path` (UTF-8) as the system's wide path.
std::wstring WidePath(std::string_view path);

// A name the system gave, as UTF-8 losing nothing.
std::string Utf8Name(std::wstring_view name);

// The system's message for `error` ("Access is denied"), in UTF-8, without
// the full stop and line end it comes with.
std::string SystemMessage(DWORD error);
