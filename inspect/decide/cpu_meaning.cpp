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

struct Implementer {
  unsigned code;
  std::string_view name;
};

// The implementer codes of MIDR_EL1 as the Arm Architecture Reference Manual
// lists them.
constexpr Implementer kImplementers[] = {
    {0x41, "Arm"},       {0x42, "Broadcom"},      {0x43, "Cavium"},   {0x44, "DEC"},
    {0x46, "Fujitsu"},   {0x48, "HiSilicon"},     {0x49, "Infineon"}, {0x4D, "Motorola/Freescale"},
    {0x4E, "NVIDIA"},    {0x50, "Applied Micro"}, {0x51, "Qualcomm"}, {0x53, "Samsung"},
    {0x56, "Marvell"},   {0x61, "Apple"},         {0x66, "Faraday"},  {0x69, "Intel"},
    {0x6D, "Microsoft"}, {0x70, "Phytium"},       {0xC0, "Ampere"},
};

struct Part {
  unsigned implementer;
  unsigned part;
  std::string_view name;
};

// Part numbers as the implementers' technical reference manuals give them
// (and the Linux kernel's cputype.h collects). Cloud and board processors
// built from Arm's cores report Arm's part: AWS Graviton is a Cortex-A72,
// Graviton2 a Neoverse N1, Graviton3 a Neoverse V1, Graviton4 a Neoverse V2;
// Ampere Altra a Neoverse N1; NVIDIA Grace a Neoverse V2; Raspberry Pi 3, 4
// and 5 a Cortex-A53, A72 and A76.
constexpr Part kParts[] = {
    {0x41, 0xD03, "Cortex-A53"},      {0x41, 0xD04, "Cortex-A35"},
    {0x41, 0xD05, "Cortex-A55"},      {0x41, 0xD07, "Cortex-A57"},
    {0x41, 0xD08, "Cortex-A72"},      {0x41, 0xD09, "Cortex-A73"},
    {0x41, 0xD0A, "Cortex-A75"},      {0x41, 0xD0B, "Cortex-A76"},
    {0x41, 0xD0C, "Neoverse N1"},     {0x41, 0xD0D, "Cortex-A77"},
    {0x41, 0xD40, "Neoverse V1"},     {0x41, 0xD41, "Cortex-A78"},
    {0x41, 0xD44, "Cortex-X1"},       {0x41, 0xD46, "Cortex-A510"},
    {0x41, 0xD47, "Cortex-A710"},     {0x41, 0xD48, "Cortex-X2"},
    {0x41, 0xD49, "Neoverse N2"},     {0x41, 0xD4A, "Neoverse E1"},
    {0x41, 0xD4B, "Cortex-A78C"},     {0x41, 0xD4D, "Cortex-A715"},
    {0x41, 0xD4E, "Cortex-X3"},       {0x41, 0xD4F, "Neoverse V2"},
    {0x41, 0xD80, "Cortex-A520"},     {0x41, 0xD81, "Cortex-A720"},
    {0x41, 0xD82, "Cortex-X4"},       {0x41, 0xD84, "Neoverse V3"},
    {0x41, 0xD8E, "Neoverse N3"},     {0x42, 0x516, "Vulcan"},
    {0x43, 0x0A1, "ThunderX"},        {0x43, 0x0AF, "ThunderX2"},
    {0x46, 0x001, "A64FX"},           {0x48, 0xD01, "TaiShan v110"},
    {0x4E, 0x003, "Denver"},          {0x4E, 0x004, "Carmel"},
    {0x50, 0x000, "X-Gene"},          {0x51, 0x001, "Oryon"},
    {0x51, 0x800, "Kryo 2xx Gold"},   {0x51, 0x801, "Kryo 2xx Silver"},
    {0x51, 0x803, "Kryo 3xx Silver"}, {0x51, 0x804, "Kryo 4xx Gold"},
    {0x51, 0x805, "Kryo 4xx Silver"}, {0x51, 0xC00, "Falkor"},
    {0x61, 0x022, "M1 Icestorm"},     {0x61, 0x023, "M1 Firestorm"},
    {0x61, 0x024, "M1 Pro Icestorm"}, {0x61, 0x025, "M1 Pro Firestorm"},
    {0x61, 0x028, "M1 Max Icestorm"}, {0x61, 0x029, "M1 Max Firestorm"},
    {0x61, 0x032, "M2 Blizzard"},     {0x61, 0x033, "M2 Avalanche"},
    {0xC0, 0xAC3, "AmpereOne"},       {0xC0, 0xAC4, "AmpereOne AC04"},
};

}  // namespace

CpuArchitecture SignatureArchitecture(std::uint32_t version) {
  return (version >> 28) != 0 ? CpuArchitecture::kArm64 : CpuArchitecture::kX86;
}

std::string_view ArchitectureName(CpuArchitecture architecture) {
  return architecture == CpuArchitecture::kArm64 ? "arm64" : "x86";
}

ArmProcessor DecodeMidr(std::uint32_t midr) {
  ArmProcessor processor;
  processor.implementer = (midr >> 24) & 0xFF;
  processor.variant = (midr >> 20) & 0xF;
  processor.architecture = (midr >> 16) & 0xF;
  processor.part = (midr >> 4) & 0xFFF;
  processor.revision = midr & 0xF;
  for (const Implementer& implementer : kImplementers) {
    if (implementer.code == processor.implementer) {
      processor.implementer_name = implementer.name;
    }
  }
  for (const Part& part : kParts) {
    if (part.implementer == processor.implementer && part.part == processor.part) {
      processor.part_name = part.name;
    }
  }
  return processor;
}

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
