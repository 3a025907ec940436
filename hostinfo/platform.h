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

// Throws FingerprintException with the message for a processor signature that
// could not be read, with no other detail, as for the product UUID.
[[noreturn]] void ThrowCpuSignatureUnreadable();

// The two words of the processor signature, in the places of CPUID.1:EDX and
// CPUID.1:EAX. On x86-64 they are those two registers. On 64-bit Arm the
// version is the low 32 bits of cpu0's MIDR_EL1 and the features word is the
// fixed kArm64FeaturesWord (fingerprint/layout.h).
struct CpuWords {
  std::uint32_t features;
  std::uint32_t version;
};

// One file per processor architecture (cpu_x86.cpp, cpu_arm64.cpp). CPUID
// cannot fail; on 64-bit Arm a failed read throws through
// ThrowCpuSignatureUnreadable.
CpuWords ReadCpuWords();
