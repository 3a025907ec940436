// TNEF (a saved winmail.dat, [MS-OXTNEF]) written for the Outlook room's
// tests: attributes with their checksums, MAPI properties, messages with
// attachments by value. Only what the tests need; the planted fixtures of
// the end-to-end tests come from make_outlook.py, read first by tnef.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tnef_test {

inline void Put32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<char>(value >> (8 * i));
  }
}

inline void Append32(std::string& out, std::uint32_t value) {
  out.append(4, '\0');
  Put32(out, out.size() - 4, value);
}

inline void Append16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value));
  out.push_back(static_cast<char>(value >> 8));
}

// An attribute of `level` (1: the message's, 2: an attachment's), with its
// checksum.
inline std::string Attribute(std::uint8_t level, std::uint32_t id, std::string_view data) {
  std::string out(1, static_cast<char>(level));
  Append32(out, id);
  Append32(out, static_cast<std::uint32_t>(data.size()));
  out += data;
  std::uint32_t sum = 0;
  for (const char c : data) {
    sum += static_cast<unsigned char>(c);
  }
  Append16(out, static_cast<std::uint16_t>(sum));
  return out;
}

inline std::string TnefStart() {
  std::string out;
  Append32(out, 0x223E9F78);
  Append16(out, 1);
  return out;
}

// attMAPIProps data with these properties, by tag: PT_LONG values of four
// bytes, the others (PT_STRING8, PT_UNICODE, PT_BINARY) counted and padded.
inline std::string MapiProperties(
    const std::vector<std::pair<std::uint32_t, std::string>>& properties) {
  std::string out;
  Append32(out, static_cast<std::uint32_t>(properties.size()));
  for (const auto& [tag, value] : properties) {
    Append32(out, tag);
    if ((tag & 0xFFFF) != 0x0003) {
      Append32(out, 1);
      Append32(out, static_cast<std::uint32_t>(value.size()));
    }
    out += value;
    out.resize((out.size() + 3) / 4 * 4, '\0');
  }
  return out;
}

// A message with `body` as attBody (none when empty) and these attachments
// by value, each begun by its own attAttachRendData.
inline std::string Tnef(std::string_view body, const std::vector<std::string>& attachments) {
  std::string out = TnefStart();
  if (!body.empty()) {
    out += Attribute(1, 0x0002800C, body);
  }
  for (const std::string& attachment : attachments) {
    out += Attribute(2, 0x00069002, std::string(14, '\0'));
    out += Attribute(2, 0x0006800F, attachment);
  }
  return out;
}

// TNEF holding TNEF by value, `levels` times over, the deepest with `body`.
inline std::string TnefChain(std::size_t levels, std::string_view body) {
  std::string item = Tnef(body, {});
  for (std::size_t level = 0; level < levels; ++level) {
    item = Tnef("", {item});
  }
  return item;
}

}  // namespace tnef_test
