// Compressed RTF ([MS-OXRTFCP]), as PR_RTF_COMPRESSED holds it: 'LZFu'
// (compressed, its CRC checked) and 'MELA' (stored as it is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inspect/outlook/outlook_problem.h"

struct RtfDecompression {
  std::string rtf;                        // the RTF, when it could be read
  std::optional<OutlookProblem> problem;  // why it could not, or was cut short
};

inline constexpr std::size_t kLargestRtf = std::size_t{32} << 20;

// The RTF of `compressed`. A raw size over `largest` is not decompressed
// (kTooLarge), a CRC that does not match gives no RTF (kBadChecksum), and
// data that ends before its end marker or its claimed size is kBadProperties.
RtfDecompression DecompressRtf(std::string_view compressed, std::size_t largest = kLargestRtf);

// The CRC the format computes over the compressed bytes after its header: the
// CRC-32 table of ISO 3309, started at 0 and without the final inversion.
std::uint32_t CompressedRtfCrc(std::string_view bytes);
