// The product UUID on Linux: the UUID field of the firmware's SMBIOS System
// Information structure, which is where Windows gets the value it reports.
#include "hostinfo/uuid_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "hostinfo/file_descriptor_posix.h"
#include "hostinfo/hardware_info.h"
#include "hostinfo/platform.h"
#include "hostinfo/product_uuid.h"

namespace {

constexpr std::string_view kSmbiosTable = "sys/firmware/dmi/tables/DMI";
constexpr std::string_view kDmiProductUuid = "sys/class/dmi/id/product_uuid";
constexpr std::string_view kSmbiosDirectories[] = {"sys/firmware/dmi", "sys/class/dmi/id"};
constexpr std::size_t kMaxSourceSize = std::size_t{1} << 20;
constexpr std::string_view kMachineIdFiles[] = {"etc/machine-id", "var/lib/dbus/machine-id"};

// Both firmware sources are readable by root only, so a denied read is the
// usual failure; the system error's own text says which one it was.
[[noreturn]] void ThrowUnreadable(int error, const std::string& path) {
  throw std::system_error(error, std::generic_category(),
                          "Cannot read " + path + " (run as root if access is denied)");
}

// A path through a component that is not a directory does not exist either.
bool IsMissing(int error) {
  return error == ENOENT || error == ENOTDIR;
}

// The whole file, or std::nullopt when it does not exist.
std::optional<std::string> ReadFileIfPresent(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (IsMissing(error)) {
      return std::nullopt;
    }
    ThrowUnreadable(error, path);
  }
  const FileDescriptor file(fd);
  std::string contents;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      const int error = errno;
      if (error == EINTR) {
        continue;
      }
      ThrowUnreadable(error, path);
    }
    if (count == 0) {
      return contents;
    }
    contents.append(buffer, static_cast<std::size_t>(count));
    // Every source is small (an SMBIOS table is at most a few tens of KiB), so
    // a larger file is not one and is not read to its end.
    if (contents.size() > kMaxSourceSize) {
      ThrowUnreadable(EFBIG, path);
    }
  }
}

bool Exists(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    return true;
  }
  const int error = errno;
  if (IsMissing(error)) {
    return false;
  }
  ThrowUnreadable(error, path);
}

}  // namespace

std::string ReadProductUuidUnder(const std::string& root) {
  const auto under_root = [&root](std::string_view relative) {
    std::string path = root;
    if (path.empty() || path.back() != '/') {
      path.push_back('/');
    }
    path.append(relative);
    return path;
  };

  // The firmware's table first: the kernel's product_uuid writes the first
  // three fields big-endian on tables older than SMBIOS 2.6, Windows never.
  if (const auto table = ReadFileIfPresent(under_root(kSmbiosTable))) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(table->data()),
                                              table->size());
    if (auto uuid = SmbiosProductUuid(bytes)) {
      return std::move(*uuid);
    }
    ThrowProductUuidQueryFailed();
  }
  if (const auto attribute = ReadFileIfPresent(under_root(kDmiProductUuid))) {
    if (auto uuid = ProductUuidFromDmiAttribute(*attribute)) {
      return std::move(*uuid);
    }
    ThrowProductUuidQueryFailed();
  }
  // SMBIOS is there but its UUID is not to be had (the kernel leaves out
  // product_uuid when the field is unset): a machine-id in its place would
  // give this host a second fingerprint.
  for (const std::string_view directory : kSmbiosDirectories) {
    if (Exists(under_root(directory))) {
      ThrowProductUuidQueryFailed();
    }
  }
  // No SMBIOS at all, as in many virtual machines and containers: the
  // machine-id stands in for the product UUID.
  for (const std::string_view file : kMachineIdFiles) {
    if (const auto contents = ReadFileIfPresent(under_root(file))) {
      if (auto uuid = ProductUuidFromMachineId(*contents)) {
        return std::move(*uuid);
      }
      ThrowProductUuidQueryFailed();
    }
  }
  ThrowProductUuidQueryFailed();
}

std::string HardwareInfo::QueryProductUuid() {
  return ReadProductUuidUnder("/");
}
