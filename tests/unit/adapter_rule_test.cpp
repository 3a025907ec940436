// The Linux rule for which addresses identify the host, on tables of
// interfaces as the kernel lists them. The rows follow what ETHTOOL_GPERMADDR
// answers: a network card's permanent address is the one read from its
// hardware; veth, bridge, bond, ifb, dummy, tap and macvlan devices answer six
// zero bytes; loopback six zero bytes; tun and wireguard nothing; the tunnel
// fallback devices (sit0, gre0, ip6tnl0) zero bytes of their address length;
// an IP tunnel made with a local address answers that address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hidden/clear_texts.h"
#include "hostinfo/adapter_rule.h"
#include "hostinfo/identifiers.h"
#include "hostinfo/license_exception.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Link types (ARPHRD_*) of the rows below.
constexpr std::uint16_t kEther = 1;
constexpr std::uint16_t kLoopback = 772;
constexpr std::uint16_t kNone = 0xFFFE;
constexpr std::uint16_t kIpip = 768;
constexpr std::uint16_t kIp6tnl = 769;
constexpr std::uint16_t kSit = 776;
constexpr std::uint16_t kGre = 778;
constexpr std::uint16_t kIp6gre = 823;
constexpr std::uint16_t kInfiniband = 32;

const Bytes kZero6(6, 0);

InterfaceRow Loopback() {
  return {"lo", true, kLoopback, kZero6, kZero6};
}
InterfaceRow Card(const char* name, Bytes current, Bytes permanent) {
  return {name, false, kEther, std::move(current), std::move(permanent)};
}
InterfaceRow Virtual(const char* name, Bytes current) {
  return {name, false, kEther, std::move(current), kZero6};
}
InterfaceRow Tun(const char* name) {
  return {name, false, kNone, {}, {}};
}
// A tunnel fallback device: zero bytes as current and permanent address. The
// current address comes from getifaddrs, which keeps at most 8 bytes.
InterfaceRow TunnelFallback(const char* name, std::uint16_t type, std::size_t length) {
  return {name, false, type, Bytes(std::min<std::size_t>(length, 8), 0), Bytes(length, 0)};
}

InterfaceRow With(PermanentAddressRead read, InterfaceRow row) {
  row.permanent_read = read;
  return row;
}

const Bytes kCardA = {0x00, 0x1B, 0x21, 0x3A, 0x4B, 0x5C};
const Bytes kCardB = {0x3C, 0xA9, 0xF4, 0x10, 0x20, 0x30};
const Bytes kRandom1 = {0xF2, 0x9D, 0x85, 0x7C, 0xBD, 0xE8};
const Bytes kRandom2 = {0x5E, 0x62, 0x7C, 0xF2, 0xFB, 0x7A};
const Bytes kRandom3 = {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02};

struct RuleCase {
  const char* note;
  std::vector<InterfaceRow> interfaces;
  std::unordered_set<std::string> expected;
};

const std::vector<RuleCase> kRuleCases = {
    {"a cloud VM: its card counts, the ifb devices made at boot with random addresses do not",
     {Loopback(), Virtual("ifb0", kRandom1), Virtual("ifb1", kRandom2),
      Card("eth0", kCardA, kCardA)},
     {"001B213A4B5C"}},
    {"cards and a container engine's devices: only the cards count, down or up",
     {Loopback(), Card("eno1", kCardA, kCardA), Card("wlp2s0", kCardB, kCardB),
      Virtual("docker0", kRandom1), Virtual("veth1a2b3c", kRandom2), Virtual("tap0", kRandom3),
      Tun("tun0"), Tun("wg0")},
     {"001B213A4B5C", "3CA9F4102030"}},
    {"bond ports share the bond's current address; their permanent ones count",
     {Loopback(), Card("eth0", kCardA, kCardA), Card("eth1", kCardA, kCardB),
      Virtual("bond0", kCardA)},
     {"001B213A4B5C", "3CA9F4102030"}},
    {"a card whose current address was changed (a Wi-Fi privacy address) counts as made",
     {Loopback(), Card("wlan0", kRandom1, kCardB)},
     {"3CA9F4102030"}},
    {"a container or network namespace without a card: current addresses, as on Windows",
     {Loopback(), Virtual("eth0", kRandom3), Virtual("br0", kRandom1), Tun("tun0")},
     {"0242AC110002", "F29D857CBDE8"}},
    {"no card: a device that has only a current address counts with it",
     {Loopback(), {"veth0", false, kEther, kRandom1, {}}},
     {"F29D857CBDE8"}},
    {"tunnel fallback devices: zero addresses of 4, 8 and 16 bytes are never collected",
     {Loopback(), TunnelFallback("gre0", kGre, 4), TunnelFallback("sit0", kSit, 4),
      TunnelFallback("ip6tnl0", kIp6tnl, 16), TunnelFallback("ip6gre0", kIp6gre, 16),
      Virtual("veth0", kRandom1)},
     {"F29D857CBDE8"}},
    {"an IP tunnel's local address is no card: a VPN changes nothing",
     {Loopback(),
      Card("eth0", kCardA, kCardA),
      {"ipip1", false, kIpip, {192, 0, 2, 1}, {192, 0, 2, 1}},
      {"he-ipv6", false, kSit, {198, 51, 100, 7}, {198, 51, 100, 7}}},
     {"001B213A4B5C"}},
    {"without a card an IP tunnel counts with its current address, as before",
     {Loopback(),
      {"ipip1", false, kIpip, {192, 0, 2, 1}, {192, 0, 2, 1}},
      Virtual("veth0", kRandom1)},
     {"C0000201", "F29D857CBDE8"}},
    {"a permanent address of any length counts in full",
     {Loopback(), {"ib0", false, kInfiniband, Bytes(20, 0xA1), Bytes(20, 0xB2)}},
     {"B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2"}},
    {"the excluded value (six zero bytes) is never collected, current or permanent",
     {Loopback(), Virtual("veth0", kZero6), Virtual("veth1", kRandom1)},
     {"F29D857CBDE8"}},
    {"two cards with the same permanent address count once",
     {Card("eth0", kCardA, kCardA), Card("eth1", kRandom1, kCardA)},
     {"001B213A4B5C"}},
    {"a device gone since it was listed counts by neither rule",
     {Loopback(), With(PermanentAddressRead::kInterfaceGone, Virtual("veth0", kRandom1)),
      Card("eth0", kCardA, kCardA)},
     {"001B213A4B5C"}},
    {"a card gone since it was listed: the host as it now is, without a card",
     {Loopback(), With(PermanentAddressRead::kInterfaceGone, Card("eth0", kCardA, kCardA)),
      Virtual("ifb0", kRandom1)},
     {"F29D857CBDE8"}},
};

TEST(ChooseAdapterAddresses, CountsHardwareAddressesWhenTheHostHasThem) {
  for (const auto& c : kRuleCases) {
    EXPECT_EQ(CollectAddressTexts(ChooseAdapterAddresses(c.interfaces)), c.expected) << c.note;
  }
}

// Nothing to fingerprint with: the run ends with the no-address error.
TEST(ChooseAdapterAddresses, LeavesNothingOnAHostWithOnlyLoopbackOrAnUnreadAddress) {
  using enum PermanentAddressRead;
  const std::vector<std::vector<InterfaceRow>> hosts = {
      {},
      {Loopback()},
      // A loopback device never counts, whatever it reports.
      {{"lo", true, kLoopback, kCardA, kCardB}},
      {Loopback(), Tun("tun0"), TunnelFallback("sit0", kSit, 4),
       TunnelFallback("ip6tnl0", kIp6tnl, 16), Virtual("veth0", kZero6)},
      // Which rule applies is not known while one permanent address is
      // unread, whichever it is.
      {Loopback(), Virtual("ifb0", kRandom1), With(kFailed, Card("eth0", kCardA, {}))},
      {Loopback(), With(kFailed, Virtual("ifb0", kRandom1)), Card("eth0", kCardA, kCardA)},
      {With(kUnsupported, Loopback()), With(kUnsupported, Virtual("ifb0", kRandom1)),
       With(kUnsupported, Card("eth0", kCardA, {}))},
      {Loopback(), With(kUnsupported, Virtual("ifb0", kRandom1)), Card("eth0", kCardA, kCardA)},
  };
  for (const auto& interfaces : hosts) {
    try {
      CollectAddressTexts(ChooseAdapterAddresses(interfaces));
      ADD_FAILURE() << "no error for " << interfaces.size() << " interfaces";
    } catch (const FingerprintException& error) {
      EXPECT_STREQ(error.what(), HF_NO_ADDRESS_MESSAGE);
    }
  }
}

}  // namespace
