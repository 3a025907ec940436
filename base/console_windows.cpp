#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/unicode.h"

namespace {

// GetConsoleMode succeeds on console handles only: a file, a pipe or NUL
// fails it.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

bool WriteBytes(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

// A console shows what it is given in UTF-16 whatever its code page, where
// UTF-8 bytes would be read in the code page (850 or 1252 in Europe, 932 in
// Japan) and a name's letters shown as others.
bool WriteToConsole(HANDLE handle, std::string_view text) {
  const std::u16string units = WideFromUtf8(text);
  const std::wstring wide(units.begin(), units.end());
  // Older consoles refuse a write larger than their buffer (64 KiB); a pair
  // of surrogates is never cut in two.
  constexpr std::size_t kChunk = 8192;
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    std::size_t count = std::min(rest.size(), kChunk);
    if (count < rest.size() && rest[count - 1] >= 0xD800 && rest[count - 1] <= 0xDBFF) {
      --count;
    }
    DWORD written = 0;
    if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(count), &written, nullptr) ||
        written == 0) {
      return false;
    }
    rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
  }
  return true;
}

bool WriteAll(DWORD stream, std::string_view text) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    return false;
  }
  const std::string crlf = WithCrlfLineEnds(text);
  return IsConsole(handle) ? WriteToConsole(handle, crlf) : WriteBytes(handle, crlf);
}

}  // namespace

// Windows reports a broken pipe as a failed write. Standard input is read as
// bytes: in the C runtime's text mode a CR before LF would be dropped and a
// 0x1A byte end the input, cutting short an Outlook item or a UTF-16 report
// piped in.
void PrepareConsole() {
  _setmode(_fileno(stdin), _O_BINARY);
}

bool WriteStandardOutput(std::string_view text) {
  return WriteAll(STD_OUTPUT_HANDLE, text);
}

bool WriteStandardError(std::string_view text) {
  return WriteAll(STD_ERROR_HANDLE, text);
}

bool StandardErrorIsTerminal() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && IsConsole(handle);
}
