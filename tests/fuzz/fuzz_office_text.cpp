// Feeds arbitrary bytes to the reader of OOXML and OpenDocument files, and
// to the kind a zip's first bytes show. Besides crashes and sanitizer
// findings, it traps as document_checks.h says.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document_checks.h"
#include "inspect/documents/office_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static_cast<void>(ZipDocumentOf(bytes));
  // A small floor, so that a bomb among the inputs is stopped soon.
  WorkBudget budget(size, std::uint64_t{4} << 20);
  const DocumentText text = ReadZipDocumentText(bytes, budget);
  CheckDocumentText(text);
  return 0;
}
