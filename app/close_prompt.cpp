#include "app/close_prompt.h"

bool ShouldWaitBeforeClosing(const ConsoleFacts& facts) {
  // A second process on the console is the shell that started the program:
  // its window stays open anyway, and it may be running a script.
  return facts.attached_processes == 1 && facts.input_is_console && facts.output_is_console;
}
