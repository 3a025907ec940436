// What the processor signature of a fingerprint says: the version word
// (CPUID.1:EAX) as family, model and stepping, and the feature flags set in
// CPUID.1:EDX by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
