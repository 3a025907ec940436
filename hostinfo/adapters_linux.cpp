// Adapter physical addresses on Linux: every interface that has a link-layer
// address, up or down, as getifaddrs reports it in its AF_PACKET entries.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "hostinfo/platform.h"

namespace {

struct IfaddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};
using IfaddrsList = std::unique_ptr<ifaddrs, IfaddrsDeleter>;

}  // namespace

std::vector<std::vector<std::uint8_t>> ListAdapterPhysicalAddresses() {
  std::vector<std::vector<std::uint8_t>> addresses;
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) {
    return addresses;
  }
  const IfaddrsList list(raw);
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) {
      continue;
    }
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    // The kernel's length is outside input: never read past the address field.
    const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
    addresses.emplace_back(link->sll_addr, link->sll_addr + length);
  }
  return addresses;
}
