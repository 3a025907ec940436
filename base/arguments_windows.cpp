#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <string_view>

#include "base/arguments.h"
#include "base/unicode.h"

namespace {

struct LocalFreer {
  void operator()(LPWSTR* arguments) const { LocalFree(arguments); }
};

}  // namespace

// CommandLineToArgvW splits the command line by the rules the C runtime
// uses for main's arguments (quotes, backslashes before quotes), so only
// the encoding differs from what main was given.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view argument = wide.get()[i];
    arguments.push_back(Utf8FromWide(std::u16string(argument.begin(), argument.end())));
  }
  return arguments;
}
