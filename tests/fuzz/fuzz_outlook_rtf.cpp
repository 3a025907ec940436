// Feeds arbitrary bytes to compressed RTF and to RTF's reader: the first
// byte chooses whether the rest is decompressed first (odd) or read as RTF
// (even). Besides crashes and sanitizer findings, it traps when the output
// is larger than the header claims, or the text more than a character of
// UTF-8 (at most three bytes, as for \'hh in windows-1252) per input byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inspect/outlook/lzfu.h"
#include "inspect/outlook/rtf_text.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

constexpr std::size_t kLargest = 1 << 20;

void CheckRtf(std::string_view rtf) {
  const RtfReading reading = ReadRtf(rtf);
  Require(reading.content.size() <= 3 * rtf.size());
  Require(reading.problems.size() <= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    CheckRtf(input);
    return 0;
  }
  const RtfDecompression rtf = DecompressRtf(input, kLargest);
  Require(rtf.rtf.size() <= kLargest);
  if (input.size() >= 8) {
    const std::uint32_t raw =
        static_cast<std::uint32_t>(data[5]) | static_cast<std::uint32_t>(data[6]) << 8 |
        static_cast<std::uint32_t>(data[7]) << 16 | static_cast<std::uint32_t>(data[8]) << 24;
    Require(rtf.rtf.size() <= raw);
  }
  Require(rtf.problem || !rtf.rtf.empty() || input.size() >= 16);
  CheckRtf(rtf.rtf);
  return 0;
}
