// The adapter listing of the Windows platform layer, with the IP Helper call
// passed in, so that the buffer handling can be tested against a scripted
// stand-in. The program itself goes through ListAdapterPhysicalAddresses.
#pragma once

// iphlpapi.h needs the declarations of winsock2.h before it.
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
// clang-format on

#include <cstdint>
#include <vector>

// Has the signature of GetAdaptersAddresses.
using AdapterListCall = ULONG(WINAPI*)(ULONG family, ULONG flags, PVOID reserved,
                                       PIP_ADAPTER_ADDRESSES adapters, PULONG size);

// How many times the list is fetched into a buffer of the size the previous
// call asked for before the adapters count as not listable.
inline constexpr int kAdapterListAttempts = 3;

// The physical addresses of the IPv4-enabled adapters `list_adapters` reports
// for AF_INET with GAA_FLAG_INCLUDE_PREFIX, in list order. Empty when the list
// cannot be had: the size query does not answer ERROR_BUFFER_OVERFLOW, the
// buffer cannot be allocated, a fetch fails, or the list keeps outgrowing the
// buffer for kAdapterListAttempts fetches.
std::vector<std::vector<std::uint8_t>> ListAdapterPhysicalAddressesWith(
    AdapterListCall list_adapters);
