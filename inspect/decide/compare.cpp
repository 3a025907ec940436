#include "inspect/decide/compare.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "inspect/text/ascii_text.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

// Whether the two lists have an address in common. A machine has a few
// addresses, and a search of each in the other's is cheaper than sorting;
// a report may be made to list thousands, and then both are sorted and
// merged, so that no report costs the square of its length.
bool ShareAnAddress(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  constexpr std::size_t kFewPairs = 64;
  if (a.size() * b.size() <= kFewPairs) {
    return std::any_of(a.begin(), a.end(), [&](const std::string& address) {
      return std::find(b.begin(), b.end(), address) != b.end();
    });
  }
  std::vector<std::string_view> in_a(a.begin(), a.end());
  std::vector<std::string_view> in_b(b.begin(), b.end());
  std::sort(in_a.begin(), in_a.end());
  std::sort(in_b.begin(), in_b.end());
  for (auto at_a = in_a.begin(), at_b = in_b.begin(); at_a != in_a.end() && at_b != in_b.end();) {
    if (*at_a < *at_b) {
      ++at_a;
    } else if (*at_b < *at_a) {
      ++at_b;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace

Comparison CompareFingerprints(const DecodedFingerprint& a, const DecodedFingerprint& b) {
  Comparison comparison;
  // The same board reports the same UUID to every system, but not always in
  // the same case: Windows writes it in upper case, Linux tools in lower.
  comparison.same_uuid = ascii::EqualsIgnoringCase(a.uuid, b.uuid);
  comparison.same_cpu = a.cpu_signature == b.cpu_signature;

  if (a.addresses_split && b.addresses_split) {
    const std::vector<std::string> in_a = Sorted(a.addresses);
    const std::vector<std::string> in_b = Sorted(b.addresses);
    AddressOverlap overlap;
    std::set_intersection(in_a.begin(), in_a.end(), in_b.begin(), in_b.end(),
                          std::back_inserter(overlap.common));
    std::set_difference(in_a.begin(), in_a.end(), in_b.begin(), in_b.end(),
                        std::back_inserter(overlap.only_a));
    std::set_difference(in_b.begin(), in_b.end(), in_a.begin(), in_a.end(),
                        std::back_inserter(overlap.only_b));
    comparison.addresses = std::move(overlap);
  }
  comparison.same_address_group = a.address_group == b.address_group;

  if (!comparison.same_uuid) {
    comparison.differences.push_back(Difference::kUuid);
  }
  if (!comparison.same_cpu) {
    comparison.differences.push_back(Difference::kCpu);
  }
  if (comparison.addresses && comparison.addresses->common.empty()) {
    comparison.differences.push_back(Difference::kNoCommonAddress);
  }
  comparison.same_machine = comparison.differences.empty();
  return comparison;
}

bool IsSameMachine(const DecodedFingerprint& a, const DecodedFingerprint& b) {
  if (!ascii::EqualsIgnoringCase(a.uuid, b.uuid) || a.cpu_signature != b.cpu_signature) {
    return false;
  }
  if (!a.addresses_split || !b.addresses_split) {
    return true;
  }
  return ShareAnAddress(a.addresses, b.addresses);
}
