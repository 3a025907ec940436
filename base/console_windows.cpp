#include <windows.h>

#include <algorithm>

#include "base/console.h"

namespace {

bool WriteAll(DWORD stream, std::string_view text) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    return false;
  }
  const std::string crlf = WithCrlfLineEnds(text);
  std::string_view rest = crlf;
  while (!rest.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, rest.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    rest.remove_prefix(written);
  }
  return true;
}

}  // namespace

// Windows reports a broken pipe as a failed write; there is nothing to prepare.
void PrepareConsole() {}

bool WriteStandardOutput(std::string_view text) {
  return WriteAll(STD_OUTPUT_HANDLE, text);
}

bool WriteStandardError(std::string_view text) {
  return WriteAll(STD_ERROR_HANDLE, text);
}
