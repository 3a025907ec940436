// Adapter physical addresses on Linux: every interface getifaddrs lists with
// a link-layer address (its AF_PACKET entries), up or down, with the
// permanent address its driver registered, read with the SIOCETHTOOL ioctl
// (ETHTOOL_GPERMADDR, which any user may ask for), and how that read ended.
// ChooseAdapterAddresses decides which of them identify the host, and whether
// a failed read leaves it anything to decide.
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
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "hostinfo/adapter_rule.h"
#include "hostinfo/adapters_linux.h"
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

int SystemIoctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}

// Whether the interface of this index no longer exists. Any answer other than
// "no such device" leaves it standing.
bool IsInterfaceGone(int socket, unsigned index, IoctlCall ioctl) {
  ifreq interface {};
  interface.ifr_ifindex = static_cast<int>(index);
  return ioctl(socket, SIOCGIFNAME, &interface) != 0 && errno == ENODEV;
}

PermanentAddressRead ClassifyFailure(int error, int socket, unsigned index, IoctlCall ioctl) {
  switch (error) {
    case ENODEV:
      return IsInterfaceGone(socket, index, ioctl) ? PermanentAddressRead::kInterfaceGone
                                                   : PermanentAddressRead::kFailed;
    case EOPNOTSUPP:
    case ENOTTY:
    case EINVAL:
      return PermanentAddressRead::kUnsupported;
    default:
      return PermanentAddressRead::kFailed;
  }
}

void ReadPermanentAddress(InterfaceRow& row, int socket, IoctlCall ioctl) {
  row.permanent_address.clear();
  ifreq interface {};
  // The kernel never lists a name that does not fit a request; should it,
  // the address is unread all the same.
  if (row.name.size() >= IFNAMSIZ) {
    row.permanent_read = PermanentAddressRead::kFailed;
    return;
  }
  std::memcpy(interface.ifr_name, row.name.data(), row.name.size());
  PermanentAddressRequest request{};
  request.cmd = ETHTOOL_GPERMADDR;
  request.size = sizeof request.data;
  interface.ifr_data = reinterpret_cast<char*>(&request);
  if (ioctl(socket, SIOCETHTOOL, &interface) != 0) {
    row.permanent_read = ClassifyFailure(errno, socket, row.index, ioctl);
    return;
  }
  // The kernel's length is outside input: never read past the buffer.
  const std::size_t length = std::min<std::size_t>(request.size, sizeof request.data);
  row.permanent_address.assign(request.data, request.data + length);
  row.permanent_read = PermanentAddressRead::kRead;
}

// Every interface with a link-layer address, its permanent address not yet
// read. Empty when the interfaces cannot be listed.
std::vector<InterfaceRow> ListInterfaces() {
  std::vector<InterfaceRow> rows;
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) {
    return rows;
  }
  const IfaddrsList list(raw);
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
        // Not read yet: a row nobody reads never passes for one that was.
        .permanent_address = {},
        .permanent_read = PermanentAddressRead::kFailed,
        .index = static_cast<unsigned>(link->sll_ifindex),
    });
  }
  return rows;
}

}  // namespace

void ReadPermanentAddresses(std::span<InterfaceRow> rows, int socket, IoctlCall ioctl) {
  for (InterfaceRow& row : rows) {
    ReadPermanentAddress(row, socket, ioctl);
  }
}

// Empty when the interfaces cannot be listed or the socket for their
// permanent addresses cannot be had: to the user that is a host without
// adapters, which is better than a fingerprint made by another rule.
std::vector<std::vector<std::uint8_t>> ListAdapterPhysicalAddresses() {
  std::vector<InterfaceRow> rows = ListInterfaces();
  const Socket socket;
  if (!socket.IsOpen()) {
    return {};
  }
  ReadPermanentAddresses(rows, socket.Fd(), &SystemIoctl);
  return ChooseAdapterAddresses(rows);
}
