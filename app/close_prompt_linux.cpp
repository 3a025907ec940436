#include "app/close_prompt.h"

// A terminal on Linux belongs to the shell or the desktop that opened it and
// outlives the program: there is no window to keep open.
void WaitBeforeClosingIfOwnConsole() {}
