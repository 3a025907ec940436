// The processor's MIDR_EL1 on 64-bit Arm Linux, with the file's root and the
// instruction's path passed in, so that the choice of source and its failures
// can be tested against stand-ins. The program itself goes through
// ReadCpuWords (platform.h), which reads below "/" with the real instruction.
#pragma once

#include <cstdint>
#include <string>

// The instruction's path, for when sysfs has no MIDR_EL1 file.
struct MidrInstruction {
  // The AT_HWCAP word of the process's auxiliary vector. Reading MIDR_EL1
  // from user space traps into the kernel, which answers only when it sets
  // HWCAP_CPUID; otherwise the instruction is an illegal one.
  unsigned long hwcap = 0;
  // Runs `read` on cpu 0 alone and stores what it returned in `value`; false
  // when this thread cannot be moved to cpu 0.
  bool (*on_cpu0)(std::uint64_t (*read)(), std::uint64_t& value) = nullptr;
  // mrs of MIDR_EL1 on the core the thread runs on.
  std::uint64_t (*read_midr)() = nullptr;
};

// The low 32 bits of cpu 0's MIDR_EL1, the same whichever core the program
// runs on (on a machine with cores of several kinds, each core has its own):
//   1. root + "sys/devices/system/cpu/cpu0/regs/identification/midr_el1",
//      which the kernel fills from cpu 0's register at boot;
//   2. only when that file does not exist: the instruction, on cpu 0, when
//      the kernel offers it (HWCAP_CPUID).
// A file that exists but cannot be read or parsed, a kernel without
// HWCAP_CPUID, a thread that cannot run on cpu 0 and a value with reserved
// bits set all throw FingerprintException with the processor signature
// message: never a value made up in its place.
std::uint32_t ReadCpu0Midr(const std::string& root, const MidrInstruction& instruction);
