#include "inspect/text/escape.h"

// A backslash separates a path's folders and is never part of a name.
Backslash NativeBackslash() {
  return Backslash::kKept;
}
