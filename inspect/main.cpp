#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "base/arguments.h"
#include "base/console.h"
#include "base/console_stream.h"
#include "inspect/cli/cli.h"

int main(int argc, char** argv) {
  PrepareConsole();
  // The standard streams through base/console.h, as the licensee's program
  // writes them: on Windows a console is given UTF-16, so names show as
  // they are.
  ConsoleStreamBuffer out_buffer(WriteStandardOutput);
  ConsoleStreamBuffer err_buffer(WriteStandardError);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  // As std::cerr is: written at once, after what standard output holds, so
  // a terminal shows the two in the order they were written.
  err.setf(std::ios::unitbuf);
  err.tie(&out);
  return RunInspect(
      ProgramArguments(argc, argv), std::cin, out, err,
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) {
          return std::nullopt;
        }
        return std::string(value);
      },
      StandardErrorIsTerminal());
}
