// Adapter physical addresses on Linux: every interface getifaddrs lists with
// a link-layer address (its AF_PACKET entries), up or down, with the
// permanent address its driver registered, read with the SIOCETHTOOL ioctl
// (ETHTOOL_GPERMADDR, which any user may ask for). ChooseAdapterAddresses
// decides which of them identify the host.
// The C library's net/if.h first: the kernel's headers then leave out what it
// already defines.
#include <net/if.h>

#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "hostinfo/adapter_rule.h"
#include "hostinfo/platform.h"

namespace {

static_assert(std::ranges::equal(kIpTunnelLinkTypes,
                                 std::array{ARPHRD_TUNNEL, ARPHRD_TUNNEL6, ARPHRD_SIT, ARPHRD_IPGRE,
                                            ARPHRD_IP6GRE}));

struct IfaddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};
using IfaddrsList = std::unique_ptr<ifaddrs, IfaddrsDeleter>;

class Socket {
 public:
  // Any socket will do: the network core answers the ioctl for every
  // interface of the socket's network namespace.
  Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// struct ethtool_perm_addr ends in a flexible array, which C++ cannot place in
// a struct of its own: the same layout, with room for the longest address.
struct PermanentAddressRequest {
  std::uint32_t cmd;
  std::uint32_t size;
  std::uint8_t data[MAX_ADDR_LEN];
};
static_assert(offsetof(PermanentAddressRequest, size) == offsetof(ethtool_perm_addr, size));
static_assert(offsetof(PermanentAddressRequest, data) == offsetof(ethtool_perm_addr, data));

// Empty when the kernel does not give it: the interface went away since it
// was listed, or its name does not fit a request.
std::vector<std::uint8_t> ReadPermanentAddress(const Socket& socket, const char* name) {
  ifreq interface {};
  const std::size_t name_length = ::strnlen(name, IFNAMSIZ);
  if (name_length >= IFNAMSIZ) {
    return {};
  }
  std::memcpy(interface.ifr_name, name, name_length);
  PermanentAddressRequest request{};
  request.cmd = ETHTOOL_GPERMADDR;
  request.size = sizeof request.data;
  interface.ifr_data = reinterpret_cast<char*>(&request);
  if (::ioctl(socket.Fd(), SIOCETHTOOL, &interface) != 0) {
    return {};
  }
  // The kernel's length is outside input: never read past the buffer.
  const std::size_t length = std::min<std::size_t>(request.size, sizeof request.data);
  return {request.data, request.data + length};
}

// Empty when the interfaces cannot be listed, or their permanent addresses
// cannot be asked for: to the user that is a host without adapters, which is
// better than a fingerprint made by another rule.
std::vector<InterfaceRow> ListInterfaces() {
  std::vector<InterfaceRow> rows;
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) {
    return rows;
  }
  const IfaddrsList list(raw);
  const Socket socket;
  if (!socket.IsOpen()) {
    return rows;
  }
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
        entry->ifa_name == nullptr) {
      continue;
    }
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    // The kernel's length is outside input: never read past the address field.
    const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
    rows.push_back(InterfaceRow{
        .name = entry->ifa_name,
        .loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0,
        .link_type = link->sll_hatype,
        .current_address = {link->sll_addr, link->sll_addr + length},
        .permanent_address = ReadPermanentAddress(socket, entry->ifa_name),
    });
  }
  return rows;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> ListAdapterPhysicalAddresses() {
  return ChooseAdapterAddresses(ListInterfaces());
}
