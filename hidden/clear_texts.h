// The clear forms of the program's hidden texts. They are macros on purpose:
// a string literal passed straight to the consteval `hidden::Hide` is never
// emitted into an object file, whereas a named constant could be. Include
// this header only where a text is hidden, or in tools and tests that need to
// know the clear form (the executable scan, the vendor-side inspector).
#pragma once

// Skipped when collecting adapter addresses: Linux reports its loopback device
// with six zero bytes, and such an address identifies nothing.
#define HF_EXCLUDED_ADDRESS_TEXT "000000000000"

#define HF_NO_ADDRESS_MESSAGE \
  "No network adapter with a physical address was found; cannot fingerprint this PC."

#define HF_EMPTY_UUID_MESSAGE \
  "The product UUID reported by this machine is empty; cannot fingerprint the host."

#define HF_UUID_QUERY_FAILED_MESSAGE "Product UUID could not be read."

// Only a 64-bit Arm host can fail here: its processor's identification is read
// from a file or through the kernel, where x86-64's CPUID cannot fail.
#define HF_CPU_READ_FAILED_MESSAGE "Processor signature could not be read."

// The cipher key comes from the build setting FINGERPRINT_KEY, passed to the
// compiler as HF_FINGERPRINT_KEY; the build refuses a key that is not 34
// letters and digits.
#ifdef HF_FINGERPRINT_KEY
static_assert(sizeof(HF_FINGERPRINT_KEY) - 1 == 34, "FINGERPRINT_KEY must have 34 characters");
#endif

// The lengths are fixed, not incidental. The excluded address is compared
// with 12-digit address texts, so a 12-character text is what makes the
// comparison exact. The messages are what a licensee's script or a support
// desk sees on standard error, and their lengths have stayed the same since
// the first release: whoever matches or stores them may rely on that. A
// reworded message must keep its length, or be released as a change of what
// the program prints.
static_assert(sizeof(HF_EXCLUDED_ADDRESS_TEXT) - 1 == 12);
static_assert(sizeof(HF_NO_ADDRESS_MESSAGE) - 1 == 81);
static_assert(sizeof(HF_EMPTY_UUID_MESSAGE) - 1 == 80);
static_assert(sizeof(HF_UUID_QUERY_FAILED_MESSAGE) - 1 == 31);
static_assert(sizeof(HF_CPU_READ_FAILED_MESSAGE) - 1 == 38);
