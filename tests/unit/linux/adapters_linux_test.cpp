// The reading of permanent addresses on Linux and what the rule makes of it,
// against a stand-in for ioctl(2) that answers like the kernel (SIOCETHTOOL
// with ETHTOOL_GPERMADDR copies the address and its length; SIOCGIFNAME finds
// an interface by its index) or fails as told. The host is the one where a
// failed read used to change the fingerprint: a cloud VM with one card and
// two ifb devices that get random addresses at every boot.
#include "hostinfo/adapters_linux.h"

// The C library's net/if.h first: the kernel's headers then leave out what it
// already defines.
#include <net/if.h>

#include <gtest/gtest.h>
#include <linux/ethtool.h>
#include <linux/netdevice.h>
#include <linux/sockios.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "hidden/clear_texts.h"
#include "hostinfo/identifiers.h"
#include "hostinfo/license_exception.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kSocket = 7;
constexpr std::uint16_t kEther = 1;
constexpr std::uint16_t kLoopback = 772;

// One interface of the stand-in kernel: what it was listed with, and how the
// requests about it are answered.
struct FakeInterface {
  InterfaceRow listed;
  Bytes permanent;
  // errno of SIOCETHTOOL, 0 to answer with `permanent`.
  int read_error = 0;
  // errno of SIOCGIFNAME for its index, 0 to answer with its name; ENODEV for
  // an interface that is gone.
  int index_error = 0;
};

std::vector<FakeInterface> kernel;
bool unexpected_request = false;

FakeInterface* Find(const char* name) {
  const auto found = std::ranges::find_if(
      kernel, [name](const FakeInterface& i) { return i.listed.name == name; });
  return found == kernel.end() ? nullptr : &*found;
}

int Fail(int error) {
  errno = error;
  return -1;
}

int FakeIoctl(int fd, unsigned long request, void* argument) {
  auto& interface = *static_cast<ifreq*>(argument);
  if (fd != kSocket) {
    unexpected_request = true;
    return Fail(EBADF);
  }
  if (request == SIOCGIFNAME) {
    const auto found = std::ranges::find_if(kernel, [&](const FakeInterface& i) {
      return static_cast<int>(i.listed.index) == interface.ifr_ifindex;
    });
    if (found == kernel.end() || found->index_error != 0) {
      return Fail(found == kernel.end() ? ENODEV : found->index_error);
    }
    std::strncpy(interface.ifr_name, found->listed.name.c_str(), IFNAMSIZ - 1);
    return 0;
  }
  auto& perm = *reinterpret_cast<ethtool_perm_addr*>(interface.ifr_data);
  if (request != SIOCETHTOOL || perm.cmd != ETHTOOL_GPERMADDR) {
    unexpected_request = true;
    return Fail(EOPNOTSUPP);
  }
  const FakeInterface* found = Find(interface.ifr_name);
  if (found == nullptr) {
    return Fail(ENODEV);
  }
  if (found->read_error != 0) {
    return Fail(found->read_error);
  }
  // The program always offers room for the longest address there is.
  if (perm.size < MAX_ADDR_LEN) {
    unexpected_request = true;
    return Fail(EINVAL);
  }
  perm.size = static_cast<std::uint32_t>(found->permanent.size());
  std::ranges::copy(found->permanent, perm.data);
  return 0;
}

const Bytes kZero6(6, 0);
const Bytes kCard = {0x02, 0xFC, 0x00, 0x00, 0x00, 0x01};
const Bytes kIfb0 = {0xD2, 0x09, 0xA1, 0xE5, 0x0F, 0x5B};
const Bytes kIfb1 = {0xD2, 0x5B, 0x61, 0x2C, 0x0E, 0x23};

// The host with every request answered: loopback and the ifb devices report
// six zero bytes as their permanent address, the card its own.
std::vector<FakeInterface> Host() {
  return {
      {{"lo", true, kLoopback, kZero6, {}, {}, 1}, kZero6},
      {{"ifb0", false, kEther, kIfb0, {}, {}, 2}, kZero6},
      {{"ifb1", false, kEther, kIfb1, {}, {}, 3}, kZero6},
      {{"eth0", false, kEther, kCard, {}, {}, 4}, kCard},
  };
}

// The host with the read of the named interfaces failing with `error` and,
// when `index_error` is given, the look-up of their index as well.
std::vector<FakeInterface> Failing(std::vector<std::string> names, int error, int index_error = 0) {
  std::vector<FakeInterface> host = Host();
  for (FakeInterface& interface : host) {
    if (names.empty() || std::ranges::find(names, interface.listed.name) != names.end()) {
      interface.read_error = error;
      interface.index_error = index_error;
    }
  }
  return host;
}

const std::vector<std::string> kEvery = {};
const std::unordered_set<std::string> kNoAddress = {};

struct ReadCase {
  const char* note;
  std::vector<FakeInterface> kernel;
  // Empty: the run ends with the no-address error.
  std::unordered_set<std::string> expected;
};

const std::vector<ReadCase> kReadCases = {
    {"every read answers: the card counts, the ifb devices do not", Host(), {"02FC00000001"}},
    {"EPERM on every interface (a sandbox that denies the request)", Failing(kEvery, EPERM),
     kNoAddress},
    {"EIO on the card alone", Failing({"eth0"}, EIO), kNoAddress},
    {"EPERM on one ifb device alone", Failing({"ifb1"}, EPERM), kNoAddress},
    {"ENODEV on an ifb device that went away since it was listed: left out",
     Failing({"ifb1"}, ENODEV, ENODEV),
     {"02FC00000001"}},
    {"ENODEV on a card that went away: the host as it now is, without a card",
     Failing({"eth0"}, ENODEV, ENODEV),
     {"D209A1E50F5B", "D25B612C0E23"}},
    {"ENODEV on a card that is still there (its driver has detached it)", Failing({"eth0"}, ENODEV),
     kNoAddress},
    {"ENODEV, and its index cannot be looked up either", Failing({"eth0"}, ENODEV, EPERM),
     kNoAddress},
    {"the request unknown on every interface: EOPNOTSUPP", Failing(kEvery, EOPNOTSUPP), kNoAddress},
    {"the request unknown on every interface: ENOTTY", Failing(kEvery, ENOTTY), kNoAddress},
    {"the request unknown on every interface: EINVAL", Failing(kEvery, EINVAL), kNoAddress},
    {"the request unknown on the virtual devices only", Failing({"lo", "ifb0", "ifb1"}, ENOTTY),
     kNoAddress},
};

TEST(ReadPermanentAddresses, EveryAddressIsReadOrTheRunFails) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.note);
    kernel = c.kernel;
    unexpected_request = false;
    std::vector<InterfaceRow> rows;
    for (const FakeInterface& interface : kernel) {
      rows.push_back(interface.listed);
    }
    ReadPermanentAddresses(rows, kSocket, &FakeIoctl);
    EXPECT_FALSE(unexpected_request);
    try {
      EXPECT_EQ(CollectAddressTexts(ChooseAdapterAddresses(rows)), c.expected);
    } catch (const FingerprintException& error) {
      EXPECT_EQ(c.expected, kNoAddress) << "failed with: " << error.what();
      EXPECT_STREQ(error.what(), HF_NO_ADDRESS_MESSAGE);
    }
  }
}

}  // namespace
