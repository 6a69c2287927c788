// Compiled for the baseline machine, so that asking the processor is safe on
// every machine the program starts on.
#include "core/CpuFeatures.h"

namespace slimora::detail {
namespace {

struct NamedFeature {
  CpuFeatures::Feature feature;
  const char* name;
};

constexpr NamedFeature kNames[] = {
    {CpuFeatures::kSse2, "sse2"},
    {CpuFeatures::kSsse3, "ssse3"},
    {CpuFeatures::kPopcnt, "popcnt"},
    {CpuFeatures::kAvx2, "avx2"},
    {CpuFeatures::kBmi1, "bmi1"},
    {CpuFeatures::kAvx512Bw, "avx512bw"},
    {CpuFeatures::kAvx512Vbmi2, "avx512vbmi2"},
};

CpuFeatures Detect() {
  std::uint32_t bits = 0;
#if defined(__x86_64__)
  // The compiler's checks read CPUID once and, for AVX2 and AVX-512, whether
  // the operating system has enabled those registers.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) bits |= CpuFeatures::kSse2;
  if (__builtin_cpu_supports("ssse3")) bits |= CpuFeatures::kSsse3;
  if (__builtin_cpu_supports("popcnt")) bits |= CpuFeatures::kPopcnt;
  if (__builtin_cpu_supports("avx2")) bits |= CpuFeatures::kAvx2;
  if (__builtin_cpu_supports("bmi")) bits |= CpuFeatures::kBmi1;
  if (__builtin_cpu_supports("avx512bw")) bits |= CpuFeatures::kAvx512Bw;
  if (__builtin_cpu_supports("avx512vbmi2")) bits |= CpuFeatures::kAvx512Vbmi2;
#endif
  return bits;
}

}  // namespace

std::string CpuFeatures::Names() const {
  std::string names;
  for (const NamedFeature& named : kNames) {
    if (!Includes(named.feature)) continue;
    if (!names.empty()) names += ' ';
    names += named.name;
  }
  return names.empty() ? "none" : names;
}

CpuFeatures DetectedCpuFeatures() {
  static const CpuFeatures detected = Detect();
  return detected;
}

}  // namespace slimora::detail
