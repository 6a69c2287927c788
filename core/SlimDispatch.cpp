// Compiled for the baseline machine, so that asking the processor is safe.
#include "core/SlimKernels.h"

namespace slimora::detail {

#if defined(__x86_64__)
bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  return have;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                           __builtin_cpu_supports("popcnt");
  return have;
}
#endif

}  // namespace slimora::detail
