// Feeds arbitrary bytes to the PDF reader. Besides crashes and sanitizer
// findings, it traps when the work spent is past the budget's bound (the
// input's size times WorkBudget::kTimesInput, or the small floor given
// here), or when the text is larger than the reader's bound on it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inspect/documents/pdf_text.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

constexpr std::uint64_t kLeast = std::uint64_t{8} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  WorkBudget budget(size, kLeast);
  const DocumentText text = ReadPdfText(input, budget);
  Require(text.text.size() <= (std::size_t{16} << 20) + 4);
  Require(text.text.empty() || text.text.back() == '\n');
  return 0;
}
