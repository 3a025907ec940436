// Feeds arbitrary bytes to the TNEF reader. Besides crashes and sanitizer
// findings, it traps when a problem names nothing, embedded messages go
// deeper than the limit, or a value is larger than the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inspect/outlook/tnef.h"
#include "outlook_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckOutlookMessage(ReadTnef(std::string_view(reinterpret_cast<const char*>(data), size)), 0,
                      size);
  return 0;
}
