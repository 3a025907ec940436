// The reading of cpu 0's MIDR_EL1 on 64-bit Arm: which source is taken, and
// that every failure is the processor signature error, against a temporary
// directory standing in for sysfs and stand-ins for the instruction and for
// the move to cpu 0.
#include "hostinfo/cpu_arm64.h"

#include <asm/hwcap.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "../temporary_root_posix.h"
#include "hidden/clear_texts.h"
#include "hostinfo/hardware_info.h"
#include "hostinfo/license_exception.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMidrFile = "sys/devices/system/cpu/cpu0/regs/identification/midr_el1";

// What the stand-ins saw and answer. One test at a time uses them.
struct InstructionLog {
  int reads = 0;
  int moves = 0;
  bool can_move = true;
  std::uint64_t midr = 0;
};
InstructionLog g_log;

std::uint64_t StandInRead() {
  ++g_log.reads;
  return g_log.midr;
}

bool StandInOnCpu0(std::uint64_t (*read)(), std::uint64_t& value) {
  ++g_log.moves;
  if (!g_log.can_move) {
    return false;
  }
  value = read();
  return true;
}

MidrInstruction StandIn(unsigned long hwcap, std::uint64_t midr, bool can_move = true) {
  g_log = InstructionLog{};
  g_log.midr = midr;
  g_log.can_move = can_move;
  return MidrInstruction{hwcap, StandInOnCpu0, StandInRead};
}

void ExpectCpuError(const std::string& root, const MidrInstruction& instruction, const char* note) {
  try {
    const std::uint32_t midr = ReadCpu0Midr(root, instruction);
    ADD_FAILURE() << note << ": read 0x" << std::hex << midr << " instead of failing";
  } catch (const FingerprintException& error) {
    EXPECT_STREQ(error.what(), HF_CPU_READ_FAILED_MESSAGE) << note;
  }
}

TEST(Cpu0Midr, TheSysfsFileDecidesAndTheInstructionIsNotUsed) {
  const TemporaryRoot root("hf-midr");
  // As the kernel writes it on a Neoverse N1 (Graviton2, Altra).
  root.WriteFile(kMidrFile, "0x00000000413fd0c1\n");
  EXPECT_EQ(ReadCpu0Midr(root.path().string(), StandIn(HWCAP_CPUID, 0x410FD034)), 0x413FD0C1U);
  EXPECT_EQ(g_log.reads, 0);
  EXPECT_EQ(g_log.moves, 0);
}

TEST(Cpu0Midr, WithoutTheFileTheInstructionRunsOnCpu0) {
  const TemporaryRoot root("hf-midr");
  EXPECT_EQ(ReadCpu0Midr(root.path().string(), StandIn(HWCAP_CPUID, 0x414FD0C1)), 0x414FD0C1U);
  EXPECT_EQ(g_log.moves, 1);
  EXPECT_EQ(g_log.reads, 1);
  // A root whose sys is a file: the path does not exist either.
  const TemporaryRoot flat("hf-midr");
  std::ofstream(flat.path().string() + "/sys") << "not a folder";
  EXPECT_EQ(ReadCpu0Midr(flat.path().string(), StandIn(HWCAP_CPUID, 0x410FD0C0)), 0x410FD0C0U);
}

TEST(Cpu0Midr, EveryFailureIsTheProcessorError) {
  {
    const TemporaryRoot root("hf-midr");
    ExpectCpuError(root.path().string(), StandIn(0, 0x414FD0C1),
                   "no file, kernel without HWCAP_CPUID");
    EXPECT_EQ(g_log.reads, 0) << "the instruction would be an illegal one";
  }
  {
    const TemporaryRoot root("hf-midr");
    ExpectCpuError(root.path().string(), StandIn(HWCAP_CPUID, 0x414FD0C1, false),
                   "no file, the thread cannot run on cpu 0");
    EXPECT_EQ(g_log.reads, 0) << "another core's value would be read";
  }
  {
    const TemporaryRoot root("hf-midr");
    ExpectCpuError(root.path().string(), StandIn(HWCAP_CPUID, 0x1'414FD0C1),
                   "no file, a reserved bit of the register set");
  }
  // A file that is there decides, even when it is of no use: the
  // instruction could give another value, so it is never tried instead.
  const char* const kBadFiles[] = {
      "",                       // empty
      "0x414fd0c1\n",           // too few digits
      "0x00000000414fd0c1 \n",  // trailing space
      "0x00000001414fd0c1\n",   // reserved high half set
      "0x00000000414fd0cg\n",   // not hexadecimal
  };
  for (const char* contents : kBadFiles) {
    const TemporaryRoot root("hf-midr");
    root.WriteFile(kMidrFile, contents);
    ExpectCpuError(root.path().string(), StandIn(HWCAP_CPUID, 0x414FD0C1), contents);
    EXPECT_EQ(g_log.reads, 0) << contents;
  }
  {
    const TemporaryRoot root("hf-midr");
    root.WriteFile(kMidrFile, std::string(200, '0'));
    ExpectCpuError(root.path().string(), StandIn(HWCAP_CPUID, 0x414FD0C1), "a file far too long");
  }
  if (::geteuid() != 0) {
    const TemporaryRoot root("hf-midr");
    root.WriteFile(kMidrFile, "0x00000000414fd0c1\n");
    ::chmod((root.path().string() + "/" + kMidrFile).c_str(), 0);
    ExpectCpuError(root.path().string(), StandIn(HWCAP_CPUID, 0x414FD0C1), "an unreadable file");
    EXPECT_EQ(g_log.reads, 0);
  }
}

// On the machine the tests run on (under qemu's user mode: the instruction,
// as the emulated processor answers it): shapes, not values.
TEST(Cpu0Midr, TheRealSignatureIsTheFixedFeaturesWordThenMidr) {
  HardwareInfo hardware;
  const std::string signature = hardware.GetCpuSignature();
  ASSERT_EQ(signature.size(), 16U);
  EXPECT_EQ(signature.substr(0, 8), "00000000");
  EXPECT_EQ(hardware.GetCpuSignature(), signature);
}

}  // namespace
