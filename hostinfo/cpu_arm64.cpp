// The processor signature on 64-bit Arm Linux. There is no CPUID: the
// version word is MIDR_EL1 (implementer, variant, architecture, part number,
// revision), the counterpart of CPUID's family, model and stepping, and the
// features word is fixed (kArm64FeaturesWord explains why).
#include "hostinfo/cpu_arm64.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <asm/hwcap.h>
#include <cerrno>
#include <optional>
#include <string_view>

#include "fingerprint/layout.h"
#include "hostinfo/file_descriptor_posix.h"
#include "hostinfo/identifiers.h"
#include "hostinfo/platform.h"

namespace {

constexpr std::string_view kMidrFile = "sys/devices/system/cpu/cpu0/regs/identification/midr_el1";
// "0x" and 16 digits and a newline; anything longer is not the kernel's value.
constexpr std::size_t kMidrFileLimit = 64;

// The file's text, or std::nullopt when it does not exist. A path through a
// component that is not a directory does not exist either. Any other failure
// throws: a file that is there but unreadable is no reason to take another
// source, whose value could differ.
std::optional<std::string> ReadMidrFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::nullopt;
    }
    ThrowCpuSignatureUnreadable();
  }
  const FileDescriptor file(fd);
  std::string text;
  char buffer[kMidrFileLimit + 1];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      ThrowCpuSignatureUnreadable();
    }
    if (count == 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(count));
    if (text.size() > kMidrFileLimit) {
      ThrowCpuSignatureUnreadable();
    }
  }
}

std::uint32_t ValidMidr(std::optional<std::uint32_t> midr) {
  if (!midr) {
    ThrowCpuSignatureUnreadable();
  }
  return *midr;
}

std::uint64_t ReadMidrInstruction() {
  std::uint64_t value = 0;
  asm volatile("mrs %0, midr_el1" : "=r"(value));
  return value;
}

// Puts the thread's former set of cores back when the read is done.
class AffinityRestorer {
 public:
  explicit AffinityRestorer(const cpu_set_t& former) : former_(former) {}
  AffinityRestorer(const AffinityRestorer&) = delete;
  AffinityRestorer& operator=(const AffinityRestorer&) = delete;
  // Nothing follows in this short run that could suffer from staying on
  // cpu 0, so a failure to widen the set again is not an error.
  ~AffinityRestorer() { ::sched_setaffinity(0, sizeof former_, &former_); }

 private:
  cpu_set_t former_;
};

// sched_setaffinity returns once the thread runs on an allowed core, so the
// instruction after it reads cpu 0's register.
bool OnCpu0(std::uint64_t (*read)(), std::uint64_t& value) {
  cpu_set_t former;
  CPU_ZERO(&former);
  if (::sched_getaffinity(0, sizeof former, &former) != 0) {
    return false;
  }
  cpu_set_t only_cpu0;
  CPU_ZERO(&only_cpu0);
  CPU_SET(0, &only_cpu0);
  if (::sched_setaffinity(0, sizeof only_cpu0, &only_cpu0) != 0) {
    return false;
  }
  const AffinityRestorer restorer(former);
  value = read();
  return true;
}

}  // namespace

std::uint32_t ReadCpu0Midr(const std::string& root, const MidrInstruction& instruction) {
  const std::string path = root + (root.ends_with('/') ? "" : "/") + std::string(kMidrFile);
  if (const std::optional<std::string> text = ReadMidrFile(path)) {
    return ValidMidr(ParseMidrText(*text));
  }
  if ((instruction.hwcap & HWCAP_CPUID) == 0) {
    ThrowCpuSignatureUnreadable();
  }
  std::uint64_t midr = 0;
  if (!instruction.on_cpu0(instruction.read_midr, midr)) {
    ThrowCpuSignatureUnreadable();
  }
  if ((midr >> 32) != 0) {
    ThrowCpuSignatureUnreadable();
  }
  return static_cast<std::uint32_t>(midr);
}

CpuWords ReadCpuWords() {
  const MidrInstruction instruction{::getauxval(AT_HWCAP), OnCpu0, ReadMidrInstruction};
  return CpuWords{kArm64FeaturesWord, ReadCpu0Midr("/", instruction)};
}
