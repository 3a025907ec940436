// Feeds arbitrary bytes to the .msg reader and its compound file reader.
// Besides crashes and sanitizer findings, it traps when a problem names
// nothing or embedded messages go deeper than the limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inspect/outlook/cfb.h"
#include "inspect/outlook/msg.h"
#include "outlook_checks.h"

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
  CheckOutlookMessage(ReadMsg(input), 0, size);
  return 0;
}
