#include "fingerprint/layout.h"

#include <algorithm>
#include <charconv>

#include "base/ascii.h"
#include "base/hex.h"
#include "hidden/clear_texts.h"

namespace {

constexpr std::size_t kLongestAddress = 16;  // 8 bytes, the most either platform reports

constexpr std::string_view kWrongKey = "; the key is probably not the one the report was made with";

std::uint32_t ParseWord(std::string_view hex) {
  std::uint32_t value = 0;
  std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  return value;
}

// Upper-case hexadecimal only: the addresses were written by HexUpper, so a
// text it would not write back from the same bytes is no address.
bool IsUpperHex(std::string_view text) {
  return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), ascii::IsUpperHexDigit);
}

// Whether a text occurs twice: compared pair by pair among the few addresses
// a host has, sorted among the many a hostile report may hold.
bool HasRepeat(const std::vector<std::string>& texts) {
  constexpr std::size_t kMostComparedPairwise = 16;
  if (texts.size() > kMostComparedPairwise) {
    std::vector<std::string_view> sorted(texts.begin(), texts.end());
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      if (texts[i] == texts[j]) {
        return true;
      }
    }
  }
  return false;
}

// Cuts the group into Ethernet-length pieces, unless the result could not
// have come from a host: the set of addresses has no duplicates and never
// holds the excluded value.
std::vector<std::string> SplitEvenly(std::string_view group) {
  std::vector<std::string> addresses;
  addresses.reserve(group.size() / kAddressLength);
  for (std::size_t at = 0; at < group.size(); at += kAddressLength) {
    const std::string_view piece = group.substr(at, kAddressLength);
    if (piece == HF_EXCLUDED_ADDRESS_TEXT) {
      return {};
    }
    addresses.emplace_back(piece);
  }
  if (HasRepeat(addresses)) {
    return {};
  }
  return addresses;
}

}  // namespace

std::string ComposePlainText(std::string_view uuid,
                             const std::unordered_set<std::string>& addresses,
                             std::string_view cpu_signature) {
  // The set's own order depends on the order the operating system listed the
  // adapters in, and carries no meaning; a fixed order makes the same
  // adapters give the same text however they were listed.
  std::vector<std::string_view> ordered(addresses.begin(), addresses.end());
  std::sort(ordered.begin(), ordered.end(), [](std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(ascii::ToUpper(x)) <
             static_cast<unsigned char>(ascii::ToUpper(y));
    });
  });
  std::string plain(uuid);
  for (const std::string_view address : ordered) {
    plain += address;
  }
  plain += cpu_signature;
  return plain;
}

std::string FormatCpuSignature(std::uint32_t edx, std::uint32_t eax) {
  return HexUpperWord(edx) + HexUpperWord(eax);
}

SplitOutcome SplitPlainText(std::string_view plain) {
  if (plain.size() < kSignatureLength) {
    return LayoutFault{"the fingerprint is too short to hold a processor signature"};
  }
  DecodedFingerprint decoded;
  const std::string_view signature = plain.substr(plain.size() - kSignatureLength);
  // Upper-case hexadecimal, as FormatCpuSignature writes it: the text is
  // then the signature as it would be written back.
  if (!IsUpperHex(signature)) {
    return LayoutFault{
        "the last 16 characters do not decode to a processor signature (16 "
        "upper-case hexadecimal digits)" +
        std::string(kWrongKey)};
  }
  decoded.edx = ParseWord(signature.substr(0, 8));
  decoded.eax = ParseWord(signature.substr(8));
  decoded.cpu_signature = signature;

  const std::string_view rest = plain.substr(0, plain.size() - kSignatureLength);
  if (rest.size() < kUuidLength) {
    return LayoutFault{"before the processor signature there are " + std::to_string(rest.size()) +
                       " characters, too few for a 32-digit product UUID and an adapter "
                       "address"};
  }
  const std::string_view uuid = rest.substr(0, kUuidLength);
  if (!std::all_of(uuid.begin(), uuid.end(), ascii::IsHexDigit)) {
    return LayoutFault{
        "the first 32 characters do not decode to a product UUID (hexadecimal "
        "digits)" +
        std::string(kWrongKey)};
  }
  decoded.uuid = uuid;

  const std::string_view group = rest.substr(kUuidLength);
  if (group.empty()) {
    return LayoutFault{
        "there is no adapter address between the product UUID and the processor "
        "signature"};
  }
  if (group.size() % 2 != 0) {
    return LayoutFault{"the " + std::to_string(group.size()) +
                       " characters between the product UUID and the processor signature "
                       "are an odd number, so they are not adapter addresses (two digits a "
                       "byte)"};
  }
  if (!IsUpperHex(group)) {
    return LayoutFault{
        "the characters between the product UUID and the processor signature do "
        "not decode to adapter addresses (upper-case hexadecimal digits)" +
        std::string(kWrongKey)};
  }
  decoded.address_group = group;
  if (group.size() % kAddressLength == 0) {
    decoded.addresses = SplitEvenly(group);
  }
  if (decoded.addresses.empty() && group.size() <= kLongestAddress) {
    decoded.addresses.emplace_back(group);
  }
  decoded.addresses_split = !decoded.addresses.empty();
  return decoded;
}

std::string FormatUuid(std::string_view uuid) {
  if (uuid.size() != kUuidLength) {
    return std::string(uuid);
  }
  std::string out;
  out.reserve(kUuidLength + 4);
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) {
      out.push_back('-');
    }
    out.push_back(uuid[i]);
  }
  return out;
}

std::string FormatAddress(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    if (i != 0) {
      out.push_back(':');
    }
    out.append(hex.substr(i, 2));
  }
  return out;
}
