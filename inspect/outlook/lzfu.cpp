#include "inspect/outlook/lzfu.h"

#include <algorithm>
#include <array>

#include "inspect/outlook/little_endian.h"

namespace {

constexpr std::uint32_t kCompressed = 0x75465A4C;  // "LZFu"
constexpr std::uint32_t kStored = 0x414C454D;      // "MELA"
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kDictionarySize = 4096;

// The dictionary's first bytes, given by the format: the RTF that most
// messages start with.
constexpr std::string_view kPreload =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss "
    "\\fmodern \\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier"
    "{\\colortbl\\red0\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(kPreload.size() == 207);

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1) ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    }
    table[n] = c;
  }
  return table;
}();

}  // namespace

std::uint32_t CompressedRtfCrc(std::string_view bytes) {
  std::uint32_t crc = 0;
  for (const char c : bytes) {
    crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

RtfDecompression DecompressRtf(std::string_view compressed, std::size_t largest) {
  RtfDecompression result;
  if (compressed.size() < kHeaderSize) {
    result.problem = {OutlookUnread::kBadProperties, "compressed RTF without its header"};
    return result;
  }
  const std::uint32_t compressed_size = LittleEndian32(compressed, 0);
  const std::uint32_t raw_size = LittleEndian32(compressed, 4);
  const std::uint32_t type = LittleEndian32(compressed, 8);
  const std::uint32_t crc = LittleEndian32(compressed, 12);
  if (raw_size > largest) {
    result.problem = {OutlookUnread::kTooLarge,
                      "compressed RTF of " + std::to_string(raw_size) + " bytes"};
    return result;
  }
  // The compressed size counts the bytes after its own field.
  if (compressed_size < kHeaderSize - 4 || compressed_size - 4 > compressed.size() - 8) {
    result.problem = {OutlookUnread::kBadProperties, "compressed RTF cut short"};
    return result;
  }
  const std::string_view data = compressed.substr(kHeaderSize, compressed_size - (kHeaderSize - 4));
  if (type == kStored) {
    if (data.size() < raw_size) {
      result.problem = {OutlookUnread::kBadProperties, "stored RTF cut short"};
      return result;
    }
    result.rtf.assign(data.substr(0, raw_size));
    return result;
  }
  if (type != kCompressed) {
    result.problem = {OutlookUnread::kNotReadable, "compressed RTF of an unknown type"};
    return result;
  }
  if (CompressedRtfCrc(data) != crc) {
    result.problem = {OutlookUnread::kBadChecksum, "compressed RTF"};
    return result;
  }
  std::array<char, kDictionarySize> dictionary{};
  std::copy(kPreload.begin(), kPreload.end(), dictionary.begin());
  std::size_t write = kPreload.size();
  // A claimed size is only a claim: each byte of data yields at most eight
  // (a control byte and eight references of two bytes give 8 x 17 bytes).
  result.rtf.reserve(std::min<std::size_t>(raw_size, 8 * data.size()));
  std::size_t at = 0;
  while (at < data.size()) {
    const auto control = static_cast<unsigned char>(data[at++]);
    for (int bit = 0; bit < 8; ++bit) {
      if (at >= data.size()) {
        result.problem = {OutlookUnread::kBadProperties, "compressed RTF without its end"};
        return result;
      }
      if ((control >> bit & 1) == 0) {
        dictionary[write] = data[at];
        write = (write + 1) % kDictionarySize;
        result.rtf.push_back(data[at++]);
      } else {
        if (at + 2 > data.size()) {
          result.problem = {OutlookUnread::kBadProperties, "compressed RTF without its end"};
          return result;
        }
        const unsigned reference =
            static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]);
        at += 2;
        std::size_t offset = reference >> 4;
        const std::size_t length = (reference & 0xF) + 2;
        if (offset == write) {
          return result;  // the end marker
        }
        // Copied byte by byte: a reference may overlap what it writes.
        for (std::size_t i = 0; i < length; ++i) {
          const char c = dictionary[offset];
          offset = (offset + 1) % kDictionarySize;
          dictionary[write] = c;
          write = (write + 1) % kDictionarySize;
          result.rtf.push_back(c);
        }
      }
      if (result.rtf.size() > raw_size) {
        result.problem = {OutlookUnread::kBadProperties, "compressed RTF longer than it claims"};
        result.rtf.resize(raw_size);
        return result;
      }
    }
  }
  result.problem = {OutlookUnread::kBadProperties, "compressed RTF without its end"};
  return result;
}
