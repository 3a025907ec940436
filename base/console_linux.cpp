#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/console.h"

namespace {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

void PrepareConsole() {
  // A reader that closed the pipe must not kill the program with SIGPIPE: the
  // write then fails with EPIPE and is reported like any other write failure.
  std::signal(SIGPIPE, SIG_IGN);
}

bool WriteStandardOutput(std::string_view text) {
  return WriteAll(STDOUT_FILENO, text);
}

bool WriteStandardError(std::string_view text) {
  return WriteAll(STDERR_FILENO, text);
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}
