// What the processor signature of a fingerprint says: which kind of
// processor wrote it; for x86 the version word (CPUID.1:EAX) as family, model
// and stepping, and the feature flags set in CPUID.1:EDX by name; for 64-bit
// Arm the version word as MIDR_EL1's fields, with the implementer and part
// named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class CpuArchitecture { kX86, kArm64 };

// Which kind of processor a version word comes from. Bits 31-28 of
// CPUID.1:EAX are reserved, and zero on every x86 processor; in MIDR_EL1 they
// are the top of the implementer code, and every implementer code assigned
// (0x41 Arm and up) has them non-zero. Only the code 0x00, reserved for
// software models, reads as x86.
CpuArchitecture SignatureArchitecture(std::uint32_t version);

// "x86" or "arm64", as the JSON output names them.
std::string_view ArchitectureName(CpuArchitecture architecture);

// MIDR_EL1's fields, and the names of the implementer and the part when they
// are known (empty otherwise).
struct ArmProcessor {
  unsigned implementer = 0;   // bits 31-24, the JEP-106-like code Arm assigns
  unsigned variant = 0;       // bits 23-20, the "r" of rNpN
  unsigned architecture = 0;  // bits 19-16, 0xF: given by the ID registers
  unsigned part = 0;          // bits 15-4
  unsigned revision = 0;      // bits 3-0, the "p" of rNpN
  std::string_view implementer_name;
  std::string_view part_name;
};

ArmProcessor DecodeMidr(std::uint32_t midr);

struct CpuVersion {
  unsigned family = 0;
  unsigned model = 0;
  unsigned stepping = 0;
};

// Family, model and stepping as the Intel and AMD manuals define them:
// the family is the base family, plus the extended family when the base is
// 0xF; the model is the base model, plus the extended model shifted left by 4
// when the base family is 6 or 0xF.
CpuVersion DecodeCpuVersion(std::uint32_t eax);

// The names of the flags set in CPUID.1:EDX, from bit 0 up ("fpu", "vme",
// ..., "pbe"). The reserved bits 10 and 20 are named "bit10" and "bit20".
std::vector<std::string> CpuFeatureNames(std::uint32_t edx);
