// The least a program can do to read the three host identifiers
// hostfingerprint reads, and print one line: the benchmark's floor. It reads
// the first product UUID source that exists, lists the link-layer addresses
// with getifaddrs and runs CPUID leaf 1, with nothing else around that: no
// parsing, no cipher, no digest, no C++ runtime.
#define _GNU_SOURCE  // O_CLOEXEC, getifaddrs

#include <cpuid.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

// The same sources, in the same order, as the program's product UUID query
// on a host that has them.
static const char* const kUuidSources[] = {
    "/sys/firmware/dmi/tables/DMI",
    "/sys/class/dmi/id/product_uuid",
    "/etc/machine-id",
    "/var/lib/dbus/machine-id",
};

static unsigned char buffer[64 * 1024];

int main(void) {
  const char* source = "none";
  ssize_t uuid_bytes = -1;
  unsigned int uuid_sum = 0;
  for (size_t i = 0; i < sizeof kUuidSources / sizeof kUuidSources[0]; ++i) {
    const int fd = open(kUuidSources[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    source = kUuidSources[i];
    uuid_bytes = read(fd, buffer, sizeof buffer);
    close(fd);
    for (ssize_t j = 0; j < uuid_bytes; ++j) {
      uuid_sum = uuid_sum * 31 + buffer[j];
    }
    break;
  }

  unsigned int addresses = 0;
  unsigned int address_sum = 0;
  struct ifaddrs* list = NULL;
  if (getifaddrs(&list) == 0) {
    for (const struct ifaddrs* entry = list; entry != NULL; entry = entry->ifa_next) {
      if (entry->ifa_addr == NULL || entry->ifa_addr->sa_family != AF_PACKET) {
        continue;
      }
      const struct sockaddr_ll* link = (const struct sockaddr_ll*)entry->ifa_addr;
      for (unsigned int j = 0; j < link->sll_halen && j < sizeof link->sll_addr; ++j) {
        address_sum = address_sum * 31 + link->sll_addr[j];
      }
      ++addresses;
    }
    freeifaddrs(list);
  }

  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  __cpuid_count(1, 0, eax, ebx, ecx, edx);

  printf("%s: %zd bytes (%08X), %u link addresses (%08X), CPUID.1 %08X %08X\n", source, uuid_bytes,
         uuid_sum, addresses, address_sum, eax, edx);
  return 0;
}
