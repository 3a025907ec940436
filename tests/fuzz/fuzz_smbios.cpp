// Feeds arbitrary bytes to the SMBIOS table parser, which reads a file the
// firmware wrote. The sanitizers catch any read outside the table; the checks
// below catch a result that is not a UUID.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hostinfo/product_uuid.h"

namespace {

bool IsUuidText(const std::string& text) {
  if (text.size() != 36) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

void Check(const std::optional<std::string>& uuid, bool may_be_empty) {
  if (uuid && !IsUuidText(*uuid) && !(may_be_empty && uuid->empty())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Check(SmbiosProductUuid(bytes), true);
  // The text sources share the digit and dash checks; they get the same bytes.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(ProductUuidFromDmiAttribute(text), false);
  Check(ProductUuidFromMachineId(text), false);
  return 0;
}
