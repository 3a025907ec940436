// Which addresses identify the host's network adapters on Linux. Pure and
// portable, so that it is tested on every build; the Linux platform layer
// lists the interfaces, reads their permanent addresses and hands the rows to
// ChooseAdapterAddresses.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// How the request for an interface's permanent address ended.
enum class PermanentAddressRead {
  // The kernel answered; the address may still be empty or all zero.
  kRead,
  // The interface no longer exists: it went away after it was listed.
  kInterfaceGone,
  // The kernel (or a sandbox in front of it) does not know the request.
  kUnsupported,
  // Any other failure: refused, or the device could not answer.
  kFailed,
};

// One network interface as the kernel lists it, unchanged.
struct InterfaceRow {
  std::string name;
  bool loopback = false;
  // The kind of link (a Linux ARPHRD_* value).
  std::uint16_t link_type = 0;
  // The link-layer address the interface uses now; empty when it has none
  // (tun, wireguard).
  std::vector<std::uint8_t> current_address;
  // The address the driver registered with the interface when it was made:
  // for a network card, the one read from its hardware. All zero or empty for
  // virtual devices; empty unless permanent_read is kRead.
  std::vector<std::uint8_t> permanent_address;
  PermanentAddressRead permanent_read = PermanentAddressRead::kRead;
  // The kernel's index of the interface, which stays the same when it is
  // renamed.
  unsigned index = 0;
};

// Link types of IP tunnels (ARPHRD_TUNNEL, ARPHRD_TUNNEL6, ARPHRD_SIT,
// ARPHRD_IPGRE, ARPHRD_IP6GRE). Their link-layer address is the tunnel's local
// IP address, and the kernel records it as permanent when the tunnel is made:
// a VPN's address, not a network card's.
inline constexpr std::array<std::uint16_t, 5> kIpTunnelLinkTypes = {768, 769, 776, 778, 823};

// A hardware adapter is an interface other than loopback and IP tunnels whose
// permanent address is not all zero. When the host has at least one, the
// result is the permanent addresses of all hardware adapters: a changed or
// random current address, bonding, and virtual devices (veth, bridge, ifb,
// tap, ...) then change nothing. Otherwise (a container, a network
// namespace) it is the current address of every interface but loopback. An
// address that is empty or all zero, of any length, is never in the result.
// Rows and duplicates are kept in the order given.
//
// Which rule applies rests on every interface's permanent address, so an
// interface whose permanent address was not read leaves the result empty, as
// for a host without adapters: the run fails rather than print a fingerprint
// that depends on which read failed. The one exception is an interface that
// went away since it was listed: the host no longer has it, and it is left
// out of both rules.
std::vector<std::vector<std::uint8_t>> ChooseAdapterAddresses(std::span<const InterfaceRow> rows);
