// What each platform layer fetches from the host, as raw values. The pure
// functions of identifiers.h turn them into identifier texts.
#pragma once

#include <cstdint>
#include <vector>

// The physical addresses of the host's network adapters, as raw bytes, in the
// order the platform lists them: on Windows those of the IPv4-enabled
// adapters; on Linux those ChooseAdapterAddresses (adapter_rule.h) picks
// from the interfaces. Empty when the adapters cannot be listed (on Linux,
// also when an interface's permanent address cannot be read): to the user
// that is the same as a host without adapters.
std::vector<std::vector<std::uint8_t>> ListAdapterPhysicalAddresses();

// Throws FingerprintException with the message for a product UUID query that
// failed as such. Every platform's query uses this one message and no other
// detail, so the user cannot tell which step failed.
[[noreturn]] void ThrowProductUuidQueryFailed();

struct CpuidLeaf1 {
  std::uint32_t eax;
  std::uint32_t edx;
};

// CPUID leaf 1, sub-leaf 0.
CpuidLeaf1 ReadCpuidLeaf1();
