// The kernel table and the choice among its entries; compiled for the
// baseline machine.
#include "core/Kernels.h"

#include <stdexcept>
#include <string>

namespace slimora::detail {
namespace {

// The export table: each target's entry, from its own source.
constexpr const Kernel* kTable[] = {
#if defined(__x86_64__)
    &avx512::kKernel,   &avx2::kKernel, &ssse3::kKernel, &sse2::kKernel,
#endif
    &portable::kKernel,
};

// Set by ForceKernel; read once, when the active kernel is settled.
const Kernel* forcedKernel = nullptr;
// Set while ActiveKernel makes its choice, so ForceKernel can tell that a choice exists without
// making one.
bool kernelSettled = false;

std::string KnownNames() {
  std::string names;
  for (const Kernel* kernel : kTable) {
    if (!names.empty()) names += ", ";
    names += kernel->name;
  }
  return names;
}

}  // namespace

// An empty set gives any false and highOnly true, as no member below 0x80 disproves it; a single
// member such as 0x5C makes highOnly false. The result carries a pointer to the member table, not
// a copy.
LineBreakLeads LineBreakLeadsOf(const LeadByteSet& leadBytes) noexcept {
  bool highOnly = true;
  for (int byte = 0; byte < 0x80; ++byte) highOnly = highOnly && !leadBytes.Contains(byte);
  return {leadBytes.Members(), !leadBytes.Empty(), highOnly};
}

std::span<const Kernel* const> KernelTable() noexcept { return kTable; }

// Table order decides: a processor with SSE2, SSSE3 and popcnt but neither AVX entry's needs gets
// ssse3, listed before sse2.
const Kernel& FirstSupportedKernel(CpuFeatures features) noexcept {
  for (const Kernel* kernel : kTable) {
    if (features.Includes(kernel->needs)) return *kernel;
  }
  return *kTable[std::size(kTable) - 1];  // needs nothing, so never reached
}

const Kernel& ActiveKernel() noexcept {
  // The static's initializer runs once, even when threads make the first call together; a later
  // change to forcedKernel has no effect here.
  static const Kernel& active = []() -> const Kernel& {
    kernelSettled = true;
    return forcedKernel != nullptr ? *forcedKernel : FirstSupportedKernel(DetectedCpuFeatures());
  }();
  return active;
}

void ForceKernel(std::string_view name) {
  for (const Kernel* entry : kTable) {
    const Kernel& kernel = *entry;
    if (name != kernel.name) continue;
    const CpuFeatures missing = kernel.needs.Without(DetectedCpuFeatures());
    if (!missing.Empty()) {
      throw std::invalid_argument("kernel \"" + std::string(name) + "\" needs " + missing.Names() +
                                  ", which this processor lacks");
    }
    // The flag is tested first because calling ActiveKernel would itself settle the choice before
    // forcedKernel is set. Forcing the kernel already active is accepted.
    if (kernelSettled && &ActiveKernel() != &kernel) {
      throw std::logic_error("kernel \"" + std::string(name) +
                             "\" forced after the first scan had settled on \"" +
                             ActiveKernel().name + "\"");
    }
    forcedKernel = &kernel;
    return;
  }
  throw std::invalid_argument("unknown kernel \"" + std::string(name) +
                              "\" (known: " + KnownNames() + ")");
}

}  // namespace slimora::detail
