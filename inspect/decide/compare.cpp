#include "inspect/decide/compare.h"

#include <algorithm>
#include <iterator>

#include "inspect/text/ascii_text.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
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
  // A machine has a few addresses: a search of each in the other's is
  // cheaper than sorting them.
  return std::any_of(a.addresses.begin(), a.addresses.end(), [&](const std::string& address) {
    return std::find(b.addresses.begin(), b.addresses.end(), address) != b.addresses.end();
  });
}
