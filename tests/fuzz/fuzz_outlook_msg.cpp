// Feeds arbitrary bytes to the .msg reader and its compound file reader.
// Besides crashes and sanitizer findings, it traps when a problem names
// nothing or embedded messages go deeper than the limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inspect/outlook/cfb.h"
#include "inspect/outlook/msg.h"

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
    // Nothing of a stream is invented: a value is at most the file's size.
    Require(attachment.bytes.size() <= input_size);
    if (attachment.message) {
      Check(*attachment.message, depth + 1, input_size);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const CompoundFile file(input);
  if (file.ok()) {
    OutlookProblem problem{};
    for (const std::uint32_t child : file.entry(file.root()).children) {
      if (const auto bytes = file.Read(child, CompoundFile::kLargestFile, problem)) {
        Require(bytes->size() <= size);
      }
    }
  }
  Check(ReadMsg(input), 0, size);
  return 0;
}
