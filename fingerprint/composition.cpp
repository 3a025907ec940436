#include <algorithm>
#include <string>
#include <vector>

#include "fingerprint/fingerprint.h"
#include "hostinfo/hardware_info.h"

std::string HardwareInfo::GetFingerprint() {
  // Separate statements, not one expression: the identifiers are read in this
  // order, and a failing UUID query stops the run before anything else is read.
  std::string plain = GetSystemUuid();
  // The set's own order depends on the order the adapters were inserted in,
  // which is the order the operating system lists them in: joined in byte
  // order, the same adapters always give the same text.
  const auto address_set = CollectMacAddresses();
  std::vector<std::string> addresses(address_set.begin(), address_set.end());
  std::sort(addresses.begin(), addresses.end());
  for (const std::string& address : addresses) {
    plain += address;
  }
  plain += GetCpuSignature();
  return EncodeFingerprint(plain, FingerprintKey);
}
