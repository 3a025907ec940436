#include <csignal>

#include "app/console.h"

void PrepareConsole() {
  // A reader that closed the pipe must not kill the program with SIGPIPE: the
  // write then fails with EPIPE and is reported like any other write failure.
  std::signal(SIGPIPE, SIG_IGN);
}
