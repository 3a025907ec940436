// The reading of the interfaces' permanent addresses on Linux, with the ioctl
// passed in, so that its failures can be tested against a stand-in. The
// program itself goes through ListAdapterPhysicalAddresses.
#pragma once

#include <span>

#include "hostinfo/adapter_rule.h"

// ioctl(2) for a request whose argument is a pointer: 0 on success, otherwise
// -1 with errno set.
using IoctlCall = int (*)(int fd, unsigned long request, void* argument);

// Asks `ioctl` on `socket` for each row's permanent address (SIOCETHTOOL with
// ETHTOOL_GPERMADDR) and records the address and how the request ended in
// the row. ENODEV counts as the interface gone only when its index no longer
// names an interface either (SIOCGIFNAME): a card whose driver has detached
// it answers ENODEV too, and is still there.
void ReadPermanentAddresses(std::span<InterfaceRow> rows, int socket, IoctlCall ioctl);
