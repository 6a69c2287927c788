/*
 * Checks how one kernel is chosen for the scans: the table's order, the processor features each
 * entry needs, and the forcing of a kernel by name. The choice is made once per process and then
 * holds, so a kernel named in the environment is forced while the program's globals are set up,
 * ahead of the tests. The tests of the choice work either on the real processor or on made-up
 * feature sets, which lets them cover machines other than the one they run on.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "core/CpuFeatures.h"
#include "core/Kernels.h"
#include "core/Utf8Scan.h"
#include "tests/KernelEnvironment.h"

namespace slimora {
namespace {

using detail::CpuFeatures;

// Before any test runs a scan.
const bool kKernelForced = (testing::ForceKernelFromEnvironment(), true);

// Throws on an unknown name, so that a misspelt one fails the test with a message instead of
// giving a null kernel.
const detail::Kernel& Named(std::string_view name) {
  for (const detail::Kernel* kernel : detail::KernelTable()) {
    if (kernel->name == name) return *kernel;
  }
  throw std::invalid_argument("no kernel " + std::string(name));
}

TEST(KernelTableTest, EveryScanRunsTheFirstEntryTheProcessorSupports) {
  // Uses the constant, which exists for its initialiser alone, so that compilers don't warn of it
  // as unused.
  static_cast<void>(kKernelForced);
  // With a forced kernel the order of the table says nothing about the active one, so only the
  // name is compared.
  if (const char* forced = testing::ForcedKernelName()) {
    EXPECT_STREQ(detail::ActiveKernel().name, forced);
    return;
  }
  const CpuFeatures features = detail::DetectedCpuFeatures();
  const detail::Kernel* first = nullptr;
  for (const detail::Kernel* kernel : detail::KernelTable()) {
    // Repeats the choice by hand: the table runs from most to least preferred, so the first entry
    // whose needs are all met is the one expected.
    if (features.Includes(kernel->needs)) {
      first = kernel;
      break;
    }
  }
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(detail::ActiveKernel().name, first->name) << "processor: " << features.Names();
}

#if defined(__x86_64__)
// Asked here without the core's help, so that a check that wrongly says no
// (and leaves a slower kernel chosen) shows.
TEST(KernelTableTest, DetectedFeaturesAreTheProcessors) {
  __builtin_cpu_init();
  // Each name is written out because __builtin_cpu_supports takes string literals only and can't
  // be called with a name from a loop.
  const struct {
    CpuFeatures::Feature feature;
    bool present;
  } rows[] = {
      {CpuFeatures::kSse2, __builtin_cpu_supports("sse2") != 0},
      {CpuFeatures::kSsse3, __builtin_cpu_supports("ssse3") != 0},
      {CpuFeatures::kPopcnt, __builtin_cpu_supports("popcnt") != 0},
      {CpuFeatures::kAvx2, __builtin_cpu_supports("avx2") != 0},
      {CpuFeatures::kBmi1, __builtin_cpu_supports("bmi") != 0},
      {CpuFeatures::kAvx512Bw, __builtin_cpu_supports("avx512bw") != 0},
      {CpuFeatures::kAvx512Vbmi2, __builtin_cpu_supports("avx512vbmi2") != 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(detail::DetectedCpuFeatures().Includes(row.feature), row.present)
        << CpuFeatures(row.feature).Names();
  }
}
#endif

TEST(KernelTableTest, EntriesInOrderOfPreference) {
#if defined(__x86_64__)
  const CpuFeatures kAvx2Machine = CpuFeatures::kSse2 | CpuFeatures::kSsse3 | CpuFeatures::kPopcnt |
                                   CpuFeatures::kAvx2 | CpuFeatures::kBmi1;
#endif
  struct Row {
    const char* why;
    CpuFeatures features;
    const char* chosen;
  };
  // An entry is passed over when even one of its needs is missing: SSSE3 without popcnt falls back
  // to "sse2", and AVX2 without BMI1 to "ssse3".
  const Row rows[] = {
    {"a machine with nothing", CpuFeatures(), "portable"},
#if defined(__x86_64__)
    {"every x86-64 machine", CpuFeatures::kSse2, "sse2"},
    {"SSSE3 without popcnt", CpuFeatures::kSse2 | CpuFeatures::kSsse3, "sse2"},
    {"SSSE3", CpuFeatures::kSse2 | CpuFeatures::kSsse3 | CpuFeatures::kPopcnt, "ssse3"},
    {"AVX2 without BMI1",
     CpuFeatures::kSse2 | CpuFeatures::kSsse3 | CpuFeatures::kPopcnt | CpuFeatures::kAvx2, "ssse3"},
    {"AVX2", kAvx2Machine, "avx2"},
    {"AVX-512 without byte compress", kAvx2Machine | CpuFeatures::kAvx512Bw, "avx2"},
    {"AVX-512 with byte compress",
     kAvx2Machine | CpuFeatures::kAvx512Bw | CpuFeatures::kAvx512Vbmi2, "avx512"},
#endif
  };
  for (const Row& row : rows) {
    EXPECT_STREQ(detail::FirstSupportedKernel(row.features).name, row.chosen) << row.why;
  }
  const auto table = detail::KernelTable();
  // The last entry needs nothing, so the search for a supported kernel finds one on every machine.
  EXPECT_TRUE(table.back()->needs.Empty());
  std::set<std::string> names;
  for (const detail::Kernel* entry : table) {
    const detail::Kernel& kernel = *entry;
    // Kernels are forced by name, so a second entry of the same name could never be reached;
    // insert reports such a duplicate as false.
    EXPECT_TRUE(names.insert(kernel.name).second) << kernel.name;
    EXPECT_TRUE(kernel.slim && kernel.countLone && kernel.writeNormalized && kernel.scanUtf8 &&
                kernel.widenAscii && kernel.narrowAscii)
        << kernel.name;
    // The dispatcher in an entry would call itself through the table.
    EXPECT_NE(kernel.scanUtf8, &detail::ScanUtf8) << kernel.name;
  }
}

// A name that one scan has no kernel of runs that scan's portable kernel.
TEST(KernelTableTest, AScanWithoutTheNamedKernelRunsItsPortableOne) {
#if defined(__x86_64__)
  // The "sse2" entry shares the portable slim but has a countLone of its own, so an entry can mix
  // the two and still has every function set.
  EXPECT_EQ(Named("sse2").slim, Named("portable").slim);
  EXPECT_NE(Named("sse2").countLone, Named("portable").countLone);
#endif
  EXPECT_EQ(Named("portable").slim, &detail::portable::Slim);
}

// The message of what forcing the kernel throws; empty when it throws nothing.
std::string ForcingFailure(std::string_view name) {
  try {
    detail::ForceKernel(name);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

TEST(KernelTableTest, ForcingAKernelFailsClearly) {
  // The message must begin with the name asked for and end its list of known names with
  // "portable", the last in the table.
  const std::string unknown = ForcingFailure("avx1024");
  EXPECT_EQ(unknown.find("unknown kernel \"avx1024\" (known: "), 0u) << unknown;
  EXPECT_NE(unknown.find(", portable)"), std::string::npos) << unknown;
  // Once a scan has run on one kernel, forcing it again is harmless and no
  // other can be forced.
  const detail::Kernel& active = detail::ActiveKernel();
  EXPECT_EQ(ForcingFailure(active.name), "");
  for (const detail::Kernel* entry : detail::KernelTable()) {
    const detail::Kernel& kernel = *entry;
    // Forcing the active kernel was checked above and succeeds, so the loop expects a failure from
    // all the others.
    if (&kernel == &active) continue;
    const CpuFeatures missing = kernel.needs.Without(detail::DetectedCpuFeatures());
    // Missing features come before the settled choice: a kernel the processor can't run is refused
    // for what it needs, even though a choice has been made by now.
    const std::string expected =
        missing.Empty() ? "forced after the first scan had settled on \"" + std::string(active.name)
                        : "needs " + missing.Names() + ", which this processor lacks";
    EXPECT_NE(ForcingFailure(kernel.name).find(expected), std::string::npos) << kernel.name;
  }
}

}  // namespace
}  // namespace slimora
