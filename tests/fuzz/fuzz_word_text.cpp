// Feeds arbitrary bytes to the reader of Word 97-2003 documents and to the
// kind of a compound file. Besides crashes and sanitizer findings, it traps
// as document_checks.h says.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document_checks.h"
#include "inspect/documents/word_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static_cast<void>(CompoundDocumentOf(CompoundFile(bytes)));
  WorkBudget budget(size, std::uint64_t{4} << 20);
  const DocumentText text = ReadWordText(bytes, budget);
  CheckDocumentText(text);
  return 0;
}
