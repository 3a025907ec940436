// Reads the host identifiers and composes the fingerprint from them. The
// operations query the platform afresh on every call; the class has no state
// and an instance is only the receiver of these operations.
#pragma once

#include <string>
#include <unordered_set>

class HardwareInfo {
 public:
  // The product UUID, the adapter addresses and the processor signature,
  // joined in that order and encoded with FingerprintKey. Errors of the three
  // operations pass through unchanged.
  std::string GetFingerprint();

  // The product UUID as the platform reports it, with every "-" removed.
  // Throws FingerprintException when nothing is left, and whatever
  // QueryProductUuid throws.
  std::string GetSystemUuid();

  // The product UUID as Windows Management Instrumentation reports it for
  // Win32_ComputerSystemProduct (on Linux: the same value, read from the
  // firmware tables). Throws FingerprintException when the query fails,
  // std::range_error("bad conversion") when the value is not 8-bit text, and
  // std::system_error naming the file when an existing source cannot be read.
  std::string QueryProductUuid();

  // The distinct physical addresses of the network adapters, as upper-case
  // hexadecimal without separators, leaving out empty addresses and the
  // excluded value. Never empty: throws FingerprintException instead.
  std::unordered_set<std::string> CollectMacAddresses();

  // The processor's features word then its version word, each as 8
  // upper-case hexadecimal digits: CPUID leaf 1's EDX and EAX on x86-64; on
  // 64-bit Arm the fixed features word and cpu0's MIDR_EL1. Cannot fail on
  // x86-64; on 64-bit Arm throws FingerprintException when the register
  // cannot be read.
  std::string GetCpuSignature();
};
