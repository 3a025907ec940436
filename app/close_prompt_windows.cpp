#include <windows.h>

#include <cwchar>
#include <iterator>

#include "app/close_prompt.h"

namespace {

constexpr wchar_t kPrompt[] = L"Press Enter to close this window.";

// A handle this file opened, closed on every path.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) {
      CloseHandle(handle_);
    }
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// GetConsoleMode succeeds on console handles only: a file, a pipe or NUL
// fails it.
bool IsConsole(DWORD standard_handle) {
  const HANDLE handle = GetStdHandle(standard_handle);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

ConsoleFacts ReadConsoleFacts() {
  ConsoleFacts facts;
  // Two slots are enough to tell "alone" from "shared": with a shorter list
  // the call still returns the number of processes attached. It returns 0
  // without a console.
  DWORD process_ids[2] = {};
  facts.attached_processes = GetConsoleProcessList(process_ids, std::size(process_ids));
  facts.input_is_console = IsConsole(STD_INPUT_HANDLE);
  facts.output_is_console = IsConsole(STD_OUTPUT_HANDLE);
  return facts;
}

OwnedHandle OpenConsole(const wchar_t* name) {
  return OwnedHandle(CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
}

}  // namespace

void WaitBeforeClosingIfOwnConsole() {
  if (!ShouldWaitBeforeClosing(ReadConsoleFacts())) {
    return;
  }
  // The console's own buffers, not the standard handles, so the prompt can
  // never become part of the report.
  const OwnedHandle output = OpenConsole(L"CONOUT$");
  const OwnedHandle input = OpenConsole(L"CONIN$");
  if (!output.valid() || !input.valid()) {
    return;
  }
  DWORD written = 0;
  if (WriteConsoleW(output.get(), kPrompt, std::size(kPrompt) - 1, &written, nullptr) == 0) {
    return;
  }
  // Line input: a read returns when Enter is pressed, with the keys typed
  // before it echoed. Ctrl+C ends the program as usual.
  DWORD mode = 0;
  if (GetConsoleMode(input.get(), &mode) != 0) {
    SetConsoleMode(input.get(),
                   mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  }
  wchar_t typed[64];
  DWORD count = 0;
  while (ReadConsoleW(input.get(), typed, std::size(typed), &count, nullptr) != 0 && count > 0) {
    if (std::wmemchr(typed, L'\n', count) != nullptr ||
        std::wmemchr(typed, L'\r', count) != nullptr) {
      break;
    }
  }
}
