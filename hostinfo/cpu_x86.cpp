// The one non-portable instruction of the processor signature.
#include <cpuid.h>

#include "hostinfo/platform.h"

CpuWords ReadCpuWords() {
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  // CPUID.1:EAX is the version (stepping, model, family and their extended
  // fields), CPUID.1:EDX the feature flags; EBX and ECX are not used.
  __cpuid_count(1, 0, eax, ebx, ecx, edx);
  return CpuWords{edx, eax};
}
