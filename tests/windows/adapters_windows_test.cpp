// The buffer handling of the IP Helper adapter listing, against a stand-in for
// GetAdaptersAddresses that behaves like it (size query, fetch, growth of the
// list between calls) and records every call.
#include "hostinfo/adapters_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Adapter {
  Bytes address;
  // What the entry claims, when it is not the address's own length.
  std::optional<ULONG> declared_length;
};

struct Call {
  ULONG family;
  ULONG flags;
  bool reserved_null;
  bool has_buffer;
};

// The stand-in's state: the host's adapters, how many appear while the
// program is listing them, and a forced answer to the fetches.
struct FakeHost {
  std::vector<Adapter> adapters;
  std::vector<Adapter> appearing;  // one joins the list before each fetch
  std::optional<ULONG> fetch_result;
  std::vector<Call> calls;
};

FakeHost host;

ULONG WINAPI FakeGetAdaptersAddresses(ULONG family, ULONG flags, PVOID reserved,
                                      PIP_ADAPTER_ADDRESSES buffer, PULONG size) {
  host.calls.push_back(Call{family, flags, reserved == nullptr, buffer != nullptr});
  if (buffer != nullptr && !host.appearing.empty()) {
    host.adapters.push_back(host.appearing.front());
    host.appearing.erase(host.appearing.begin());
  }
  if (buffer != nullptr && host.fetch_result) {
    return *host.fetch_result;
  }
  if (host.adapters.empty()) {
    return ERROR_NO_DATA;
  }
  const ULONG needed = static_cast<ULONG>(host.adapters.size() * sizeof(IP_ADAPTER_ADDRESSES));
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memset(buffer, 0, needed);
  for (std::size_t i = 0; i < host.adapters.size(); ++i) {
    const Adapter& adapter = host.adapters[i];
    IP_ADAPTER_ADDRESSES& entry = buffer[i];
    entry.Next = i + 1 < host.adapters.size() ? &buffer[i + 1] : nullptr;
    std::memcpy(entry.PhysicalAddress, adapter.address.data(), adapter.address.size());
    entry.PhysicalAddressLength =
        adapter.declared_length.value_or(static_cast<ULONG>(adapter.address.size()));
  }
  return NO_ERROR;
}

const Adapter kEthernet{{0x02, 0x48, 0x46, 0x00, 0x00, 0x01}, {}};
const Adapter kWifi{{0x02, 0x48, 0x46, 0x00, 0x00, 0x02}, {}};
const Adapter kDock{{0x02, 0x48, 0x46, 0x00, 0x00, 0x03}, {}};
const Adapter kLoopback{{}, {}};

struct ListCase {
  const char* note;
  FakeHost host;
  std::vector<Bytes> expected;
  std::size_t expected_calls;  // the size query included
};

const std::vector<ListCase> kListCases = {
    {"a steady list: one size query, one fetch",
     {{kLoopback, kEthernet}, {}, {}, {}},
     {{}, kEthernet.address},
     2},
    {"an adapter that appears after the size query is fetched on the second try",
     {{kEthernet}, {kWifi}, {}, {}},
     {kEthernet.address, kWifi.address},
     3},
    {"two that appear one after the other: the third fetch fits",
     {{kEthernet}, {kWifi, kDock}, {}, {}},
     {kEthernet.address, kWifi.address, kDock.address},
     4},
    {"a list that keeps growing is given up after three fetches",
     {{kEthernet}, {kWifi, kDock, kWifi, kDock}, {}, {}},
     {},
     4},
    {"no adapter at all: the size query answers ERROR_NO_DATA, nothing is fetched",
     {{}, {}, {}, {}},
     {},
     1},
    {"a fetch that fails otherwise ends the listing",
     {{kEthernet}, {}, ERROR_NOT_ENOUGH_MEMORY, {}},
     {},
     2},
    {"a declared length beyond the address field is cut at the field",
     {{Adapter{{1, 2, 3, 4, 5, 6, 7, 8}, 200}}, {}, {}, {}},
     {{1, 2, 3, 4, 5, 6, 7, 8}},
     2},
};

TEST(ListAdapterPhysicalAddresses, FetchesTheListIntoABufferOfTheAskedSize) {
  for (const ListCase& c : kListCases) {
    host = c.host;
    EXPECT_EQ(ListAdapterPhysicalAddressesWith(&FakeGetAdaptersAddresses), c.expected) << c.note;
    ASSERT_EQ(host.calls.size(), c.expected_calls) << c.note;
    for (std::size_t i = 0; i < host.calls.size(); ++i) {
      const Call& call = host.calls[i];
      EXPECT_EQ(call.family, static_cast<ULONG>(AF_INET)) << c.note;
      EXPECT_EQ(call.flags, static_cast<ULONG>(GAA_FLAG_INCLUDE_PREFIX)) << c.note;
      EXPECT_TRUE(call.reserved_null) << c.note;
      // Only the first call asks for the size.
      EXPECT_EQ(call.has_buffer, i > 0) << c.note;
    }
  }
}

}  // namespace
