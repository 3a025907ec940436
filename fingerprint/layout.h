// The fingerprint's plain text: the product UUID without dashes, the adapter
// addresses and the processor signature, joined without separators. This is
// the one place that knows that layout: the program composes the text here,
// and the vendor tool splits a decoded one here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

// The product UUID as Windows writes it, without its four dashes.
inline constexpr std::size_t kUuidLength = 32;
// A 6-byte Ethernet or Wi-Fi address, two digits a byte.
inline constexpr std::size_t kAddressLength = 12;
// CPUID.1:EDX then CPUID.1:EAX, 8 digits each; on 64-bit Arm the features
// word then MIDR_EL1 in the same places.
inline constexpr std::size_t kSignatureLength = 16;
// The features word of a 64-bit Arm processor signature. Nothing an Arm
// program can read about its processor's features is both the same on every
// core and the same under every kernel: the ID registers reach user space
// only as the kernel's sanitised copies and HWCAP bits, which grow with new
// kernels, and REVIDR_EL1 reads as 0 through the kernel but raw from sysfs.
// So the word is fixed, and the processor is identified by MIDR_EL1 alone.
// No x86-64 processor reports it: each sets fpu, tsc, cx8, sse and sse2 in
// CPUID.1:EDX.
inline constexpr std::uint32_t kArm64FeaturesWord = 0;
// A one-character UUID, one address of a single byte and the signature.
inline constexpr std::size_t kShortestPlainText = 1 + 2 + kSignatureLength;

// The plain text of a fingerprint: `uuid`, then every address text in
// ascending byte order of its upper-case form, then the processor signature.
std::string ComposePlainText(std::string_view uuid,
                             const std::unordered_set<std::string>& addresses,
                             std::string_view cpu_signature);

// EDX then EAX of CPUID leaf 1 (on 64-bit Arm: the features word then
// MIDR_EL1), each as 8 upper-case hexadecimal digits.
std::string FormatCpuSignature(std::uint32_t edx, std::uint32_t eax);

// 32 UUID digits in groups of 8-4-4-4-12 joined by dashes; any other text is
// returned as it is.
std::string FormatUuid(std::string_view uuid);

// Address digits in pairs joined by colons: AA:BB:CC:DD:EE:FF.
std::string FormatAddress(std::string_view hex);

struct DecodedFingerprint {
  // The product UUID without dashes: 32 hexadecimal digits in the case the
  // host reported them.
  std::string uuid;
  // Every character between the UUID and the processor signature:
  // upper-case hexadecimal, two digits per address byte.
  std::string address_group;
  // The addresses, in the order the fingerprint holds them. Empty when the
  // group could not be split: see SplitPlainText.
  std::vector<std::string> addresses;
  bool addresses_split = false;
  // The last 16 characters: CPUID.1:EDX then CPUID.1:EAX (on 64-bit Arm the
  // features word then MIDR_EL1), 8 upper-case hexadecimal digits each.
  std::string cpu_signature;
  std::uint32_t edx = 0;
  std::uint32_t eax = 0;
};

// Splits the decoded text of a fingerprint. The processor signature is the
// last 16 characters and the product UUID the first 32; what lies between is
// the address group, which is split
// - into addresses of 12 digits (6-byte Ethernet and Wi-Fi addresses) when
//   its length is a multiple of 12 and no piece is the excluded all-zero
//   address or occurs twice (which would show that the cut is wrong);
// - otherwise, when it has at most 16 digits, into one address of that length
//   (an 8-byte address of a tunnel or InfiniBand interface, say);
// - otherwise not at all: addresses of different lengths joined without
//   separator cannot be told apart, so the group is kept whole and
//   addresses_split is false.
// A text that is not made of these parts gives why, as a value: too short
// for a UUID and an address, a UUID or an address that is not hexadecimal, a
// processor signature that is not 16 upper-case hexadecimal digits, an odd
// number of address digits. Text decoded with another key than the report
// was made with fails here, and in an archive most reports of other
// customers do: it is an expected outcome, not an error.
struct LayoutFault {
  std::string message;
};
using SplitOutcome = std::variant<DecodedFingerprint, LayoutFault>;
SplitOutcome SplitPlainText(std::string_view plain);
