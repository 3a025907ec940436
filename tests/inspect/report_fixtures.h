// Reports as hostfingerprint writes them, made from known identifiers with
// the program's own encoder and report layout, and the things mail and chat
// programs do to them on their way to the vendor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/report.h"
#include "fingerprint/fingerprint.h"
#include "fingerprint/layout.h"

namespace fixtures {

// A key other than the build's, so that the tests show the key is honoured.
inline constexpr std::string_view kTestKey = "Zq3xR7mP2vK9wL4nB8cT1yH6jF5dG0sA2e";

inline constexpr std::string_view kUuid = "4C4C4544003730108052B4C04F564433";
inline constexpr std::uint32_t kEdx = 0xBFEBFBFF;  // an Intel Core i7-8700
inline constexpr std::uint32_t kEax = 0x000906EA;

// The plain text GetFingerprint joins: UUID, addresses, processor signature.
inline std::string Plain(std::string_view uuid, const std::vector<std::string>& addresses,
                         std::uint32_t edx = kEdx, std::uint32_t eax = kEax) {
  std::string plain(uuid);
  for (const std::string& address : addresses) {
    plain += address;
  }
  return plain + FormatCpuSignature(edx, eax);
}

inline std::string Fingerprint(std::string_view plain, std::string_view key = kTestKey) {
  return EncodeFingerprint(plain, key);
}

inline std::string Report(std::string_view plain, std::string_view key = kTestKey) {
  return FormatReport(Fingerprint(plain, key));
}

inline std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string::npos;
       start = at + from.size()) {
    out.append(text, start, at - start).append(to);
  }
  return out.append(text, start);
}

// Every line of `text` with `prefix` in front, as a mail reply quotes it.
inline std::string Quoted(const std::string& text, std::string_view prefix) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    out.append(prefix).append(text, start, stop - start);
    start = stop;
  }
  return out;
}

// The lines of `text` without those that contain `marker`.
inline std::string WithoutLinesContaining(const std::string& text, std::string_view marker) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, stop - start);
    if (line.find(marker) == std::string::npos) {
      out += line;
    }
    start = stop;
  }
  return out;
}

// The bytes of `text` as UTF-16LE with a byte-order mark, as Windows
// PowerShell 5 saves a program's redirected output.
inline std::string Utf16LittleEndian(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (const char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

}  // namespace fixtures
