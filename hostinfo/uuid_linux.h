// The product UUID on Linux. Only the platform layer and its tests use this
// header; the program itself goes through HardwareInfo::QueryProductUuid,
// which always reads from "/".
#pragma once

#include <string>

// The product UUID as Windows would report it on this machine, read from the
// files below `root`, in this order:
//   1. sys/firmware/dmi/tables/DMI, the firmware's SMBIOS structure table;
//   2. sys/class/dmi/id/product_uuid, the kernel's reading of the same field;
//   3. only when neither sys/firmware/dmi nor sys/class/dmi/id exists (the
//      host exposes no SMBIOS at all): etc/machine-id, then
//      var/lib/dbus/machine-id.
// The first source that exists decides: one that cannot be read or does not
// hold a valid value is an error, never a reason to try the next, so that the
// result does not depend on who runs the program.
//
// Throws std::system_error naming the file when an existing source cannot be
// read, and FingerprintException with the query-failed message when the
// source is malformed or there is none.
std::string ReadProductUuidUnder(const std::string& root);
