#include "app/close_prompt.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* situation;
  ConsoleFacts facts;
  bool waits;
};

// The situations a Windows console program meets; the process counts are what
// GetConsoleProcessList returns in each.
constexpr Case kCases[] = {
    {"double-clicked in Explorer: a console of its own", {1, true, true}, true},
    {"run from cmd or PowerShell: the shell shares the console", {2, true, true}, false},
    {"run from a batch file started by another program", {3, true, true}, false},
    {"no console at all (started by a service or a GUI program)", {0, false, false}, false},
    {"own console, output redirected to a file", {1, true, false}, false},
    {"own console, input from a file or pipe", {1, false, true}, false},
    {"own console, both redirected", {1, false, false}, false},
    {"shared console, output piped", {2, true, false}, false},
};

TEST(ClosePrompt, WaitsOnlyOnAConsoleOfItsOwnWithInputAndOutputOnIt) {
  for (const Case& c : kCases) {
    EXPECT_EQ(ShouldWaitBeforeClosing(c.facts), c.waits) << c.situation;
  }
}

}  // namespace
