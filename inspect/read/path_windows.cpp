#include "inspect/read/path_windows.h"

#include <memory>

#include "base/unicode.h"

namespace {

struct LocalFreer {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

}  // namespace

std::wstring WidePath(std::string_view path) {
  const std::u16string units = WideFromUtf8(path);
  return std::wstring(units.begin(), units.end());
}

std::string Utf8Name(std::wstring_view name) {
  return Utf8FromWide(std::u16string(name.begin(), name.end()));
}

// FormatMessageW rather than std::system_category, whose FormatMessageA
// gives the message in the ANSI code page: on a German or Japanese Windows
// that would not be UTF-8.
std::string SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreer> owned(buffer);
  if (length == 0 || buffer == nullptr) {
    return "error " + std::to_string(error);
  }
  std::wstring_view message(buffer, length);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  if (message.ends_with(L'.')) {
    message.remove_suffix(1);
  }
  return Utf8Name(message);
}
