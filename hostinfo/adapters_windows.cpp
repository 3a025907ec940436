// Adapter physical addresses on Windows: the adapters with IPv4 enabled, as IP
// Helper lists them.
#include "hostinfo/adapters_windows.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "hostinfo/platform.h"

namespace {

constexpr ULONG kFamily = AF_INET;
constexpr ULONG kFlags = GAA_FLAG_INCLUDE_PREFIX;

// The list's entries are read in place, so the buffer is allocated with the
// alignment of an entry.
struct AdapterBufferDeleter {
  void operator()(IP_ADAPTER_ADDRESSES* buffer) const {
    ::operator delete (buffer, std::align_val_t{alignof(IP_ADAPTER_ADDRESSES)});
  }
};
using AdapterBuffer = std::unique_ptr<IP_ADAPTER_ADDRESSES, AdapterBufferDeleter>;

// Null when the memory cannot be had: to the user that is a host without
// adapters, like every other failure to list them.
AdapterBuffer AllocateAdapterBuffer(ULONG size) {
  void* memory = ::operator new (std::max<std::size_t>(size, 1),
                                 std::align_val_t{alignof(IP_ADAPTER_ADDRESSES)}, std::nothrow);
  return AdapterBuffer(static_cast<IP_ADAPTER_ADDRESSES*>(memory));
}

}  // namespace

std::vector<std::vector<std::uint8_t>> ListAdapterPhysicalAddressesWith(
    AdapterListCall list_adapters) {
  std::vector<std::vector<std::uint8_t>> addresses;
  ULONG size = 0;
  if (list_adapters(kFamily, kFlags, nullptr, nullptr, &size) != ERROR_BUFFER_OVERFLOW) {
    return addresses;
  }
  AdapterBuffer buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // An adapter that appears between the size query and the fetch makes the
  // fetch answer ERROR_BUFFER_OVERFLOW with the new size: fetch again rather
  // than report a host without adapters, but not for ever.
  for (int attempt = 0; attempt < kAdapterListAttempts && result == ERROR_BUFFER_OVERFLOW;
       ++attempt) {
    buffer = AllocateAdapterBuffer(size);
    if (!buffer) {
      return addresses;
    }
    result = list_adapters(kFamily, kFlags, nullptr, buffer.get(), &size);
  }
  if (result != NO_ERROR) {
    return addresses;
  }
  for (const IP_ADAPTER_ADDRESSES* adapter = buffer.get(); adapter != nullptr;
       adapter = adapter->Next) {
    // The length is outside input: never read past the address field.
    const std::size_t length =
        std::min<std::size_t>(adapter->PhysicalAddressLength, sizeof adapter->PhysicalAddress);
    addresses.emplace_back(adapter->PhysicalAddress, adapter->PhysicalAddress + length);
  }
  return addresses;
}

std::vector<std::vector<std::uint8_t>> ListAdapterPhysicalAddresses() {
  return ListAdapterPhysicalAddressesWith(&GetAdaptersAddresses);
}
