// Placeholder: the product UUID from the kernel's DMI attribute only.
#include <fstream>
#include <string>

#include "hidden/clear_texts.h"
#include "hidden/hidden_text.h"
#include "hostinfo/hardware_info.h"
#include "hostinfo/license_exception.h"

std::string HardwareInfo::QueryProductUuid() {
  std::ifstream file("/sys/class/dmi/id/product_uuid");
  std::string uuid;
  if (!(file >> uuid)) {
    throw FingerprintException(
        hidden::UnhideString(hidden::Hide(HF_UUID_QUERY_FAILED_MESSAGE, 0x3C6EF372)));
  }
  return uuid;
}
