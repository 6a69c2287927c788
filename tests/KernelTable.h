// The kernel table as test parameters: one named case per entry, each
// skipped where the processor lacks what the entry needs.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/Kernels.h"

namespace slimora::detail {

// So that a failing case names its kernel rather than an address.
inline void PrintTo(const Kernel* kernel, std::ostream* out) { *out << kernel->name; }

}  // namespace slimora::detail

namespace slimora::testing {

inline std::vector<const detail::Kernel*> EveryKernel() {
  const auto table = detail::KernelTable();
  return {table.begin(), table.end()};
}

struct KernelName {
  std::string operator()(const ::testing::TestParamInfo<const detail::Kernel*>& info) const {
    return info.param->name;
  }
};

class KernelTest : public ::testing::TestWithParam<const detail::Kernel*> {
 protected:
  void SetUp() override {
    const detail::CpuFeatures missing = GetParam()->needs.Without(detail::DetectedCpuFeatures());
    if (!missing.Empty()) GTEST_SKIP() << "this processor lacks " << missing.Names();
  }

  const detail::Kernel& kernel() const { return *GetParam(); }
  // Whether the public functions run this kernel, so that a test checks them
  // once, with the kernel they run on.
  bool active() const { return GetParam() == &detail::ActiveKernel(); }
};

}  // namespace slimora::testing
