#include "hostinfo/adapter_rule.h"

#include <algorithm>

namespace {

// Also true for an empty address: it identifies nothing either.
bool IsAllZero(const std::vector<std::uint8_t>& address) {
  return std::ranges::all_of(address, [](std::uint8_t byte) { return byte == 0; });
}

bool IsIpTunnel(const InterfaceRow& row) {
  return std::ranges::find(kIpTunnelLinkTypes, row.link_type) != kIpTunnelLinkTypes.end();
}

bool IsHardwareAdapter(const InterfaceRow& row) {
  return !row.loopback && !IsIpTunnel(row) && !IsAllZero(row.permanent_address);
}

bool IsUnread(const InterfaceRow& row) {
  return row.permanent_read == PermanentAddressRead::kUnsupported ||
         row.permanent_read == PermanentAddressRead::kFailed;
}

bool IsGone(const InterfaceRow& row) {
  return row.permanent_read == PermanentAddressRead::kInterfaceGone;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> ChooseAdapterAddresses(std::span<const InterfaceRow> rows) {
  std::vector<std::vector<std::uint8_t>> addresses;
  // Also when the request is unknown on every interface (a kernel or sandbox
  // without it): nothing there tells a card from a virtual device, and
  // counting the current addresses would count the virtual devices of a host
  // that has a card.
  if (std::ranges::any_of(rows, IsUnread)) {
    return addresses;
  }
  for (const InterfaceRow& row : rows) {
    if (!IsGone(row) && IsHardwareAdapter(row)) {
      addresses.push_back(row.permanent_address);
    }
  }
  if (!addresses.empty()) {
    return addresses;
  }
  for (const InterfaceRow& row : rows) {
    if (!IsGone(row) && !row.loopback && !IsAllZero(row.current_address)) {
      addresses.push_back(row.current_address);
    }
  }
  return addresses;
}
