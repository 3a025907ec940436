#include <string>

#include "fingerprint/fingerprint.h"
#include "hostinfo/hardware_info.h"

std::string HardwareInfo::GetFingerprint() {
  // Separate statements, not one expression: the identifiers are read in this
  // order, and a failing UUID query stops the run before anything else is read.
  std::string plain = GetSystemUuid();
  for (const std::string& address : CollectMacAddresses()) {
    plain += address;
  }
  plain += GetCpuSignature();
  return EncodeFingerprint(plain, FingerprintKey);
}
