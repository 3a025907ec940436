// Keeping the console window open after a double-click. Explorer gives a
// console program a window of its own that closes the moment the program ends,
// before anyone has read the report; run from a command prompt, a script or
// with its output redirected, the program must never wait.
#pragma once

#include <cstddef>

// What the program knows about its console when the report has been written.
struct ConsoleFacts {
  // Processes attached to the console, this one included (what
  // GetConsoleProcessList counts); 0 when the program has no console.
  std::size_t attached_processes = 0;
  // Standard input and standard output are console handles, not a file, a
  // pipe or the null device.
  bool input_is_console = false;
  bool output_is_console = false;
};

// True only when the console was made for this program alone (no command
// prompt or other process shares it) and both standard input and standard
// output are that console, as when the program was started from Explorer.
bool ShouldWaitBeforeClosing(const ConsoleFacts& facts);

// When ShouldWaitBeforeClosing holds for the program's own console, writes
// "Press Enter to close this window." to the console itself (never into the
// report's stream) and waits for Enter. Does nothing otherwise, and nothing on
// a platform whose terminal outlives the program. Never fails: a console that
// cannot be used just ends the wait.
void WaitBeforeClosingIfOwnConsole();
