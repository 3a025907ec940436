#include "inspect/text/escape.h"

// A name may hold any byte but "/" and NUL, a backslash among them.
Backslash NativeBackslash() {
  return Backslash::kEscaped;
}
