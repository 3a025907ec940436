#include "inspect/decide/cpu_meaning.h"

#include <array>
#include <string_view>

namespace {

// CPUID.1:EDX[0] to CPUID.1:EDX[31], in the short names of the Intel manual's
// feature table; bits 10 and 20 are reserved.
constexpr std::array<std::string_view, 32> kEdxFeatures = {
    "fpu",  "vme",  "de",   "pse", "tsc",  "msr", "pae",   "mce", "cx8",   "apic",  "bit10",
    "sep",  "mtrr", "pge",  "mca", "cmov", "pat", "pse36", "psn", "clfsh", "bit20", "ds",
    "acpi", "mmx",  "fxsr", "sse", "sse2", "ss",  "htt",   "tm",  "ia64",  "pbe",
};

}  // namespace

CpuVersion DecodeCpuVersion(std::uint32_t eax) {
  const unsigned stepping = eax & 0xF;
  const unsigned base_model = (eax >> 4) & 0xF;
  const unsigned base_family = (eax >> 8) & 0xF;
  const unsigned extended_model = (eax >> 16) & 0xF;
  const unsigned extended_family = (eax >> 20) & 0xFF;

  CpuVersion version;
  version.stepping = stepping;
  version.family = base_family == 0xF ? base_family + extended_family : base_family;
  version.model =
      (base_family == 0x6 || base_family == 0xF) ? base_model + (extended_model << 4) : base_model;
  return version;
}

std::vector<std::string> CpuFeatureNames(std::uint32_t edx) {
  std::vector<std::string> names;
  for (std::size_t bit = 0; bit < kEdxFeatures.size(); ++bit) {
    if ((edx >> bit) & 1U) {
      names.emplace_back(kEdxFeatures[bit]);
    }
  }
  return names;
}
