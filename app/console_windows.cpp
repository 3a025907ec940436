#include "app/console.h"

// Windows reports a broken pipe as a failed write; there is nothing to prepare.
void PrepareConsole() {}
