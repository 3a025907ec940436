// Whether two decoded fingerprints come from the same machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fingerprint/layout.h"

struct AddressOverlap {
  std::vector<std::string> common;  // each list sorted
  std::vector<std::string> only_a;
  std::vector<std::string> only_b;
};

// What makes two fingerprints come from different machines.
enum class Difference {
  kUuid,             // the product UUIDs differ
  kCpu,              // the processor signatures differ
  kNoCommonAddress,  // the addresses are known and none is in common
};

struct Comparison {
  bool same_uuid = false;  // compared without regard to case
  bool same_cpu = false;
  bool same_address_group = false;  // the address digits are the same, in the same order
  // Absent when either address group could not be split into addresses: then
  // nothing can be said about single adapters.
  std::optional<AddressOverlap> addresses;
  // Same product UUID, same processor signature and, where the addresses are
  // known, at least one address in common. Adapters come and go (a docking
  // station, a VPN client, a new network card), so an added or removed
  // address alone does not make another machine; a machine whose every
  // address changed has at least had its network hardware replaced. Where
  // the addresses are not known, UUID and processor signature decide.
  // `differences` lists what stands against it, in the order above;
  // `same_machine` is true exactly when it is empty.
  std::vector<Difference> differences;
  bool same_machine = false;
};

Comparison CompareFingerprints(const DecodedFingerprint& a, const DecodedFingerprint& b);

// Comparison::same_machine alone, without the lists: for an archive, most of
// whose reports are other machines.
bool IsSameMachine(const DecodedFingerprint& a, const DecodedFingerprint& b);
