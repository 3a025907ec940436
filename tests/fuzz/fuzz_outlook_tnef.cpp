// Feeds arbitrary bytes to the TNEF reader. Besides crashes and sanitizer
// findings, it traps when a problem names nothing, embedded messages go
// deeper than the limit, or a value is larger than the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inspect/outlook/tnef.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

void Check(const OutlookMessage& message, std::size_t depth, std::size_t input_size) {
  Require(depth <= kMostOutlookDepth);
  for (const OutlookProblem& problem : message.problems) {
    Require(!problem.detail.empty());
  }
  for (const OutlookAttachment& attachment : message.attachments) {
    Require(attachment.bytes.size() <= input_size);
    if (attachment.message) {
      Check(*attachment.message, depth + 1, input_size);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(ReadTnef(std::string_view(reinterpret_cast<const char*>(data), size)), 0, size);
  return 0;
}
