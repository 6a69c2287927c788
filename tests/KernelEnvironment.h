// SLIMORA_KERNEL=<name> runs every scan of a test or benchmark program on the
// kernel of that name (see core/Kernels.h); only these programs read it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/Kernels.h"

namespace slimora::testing {

// The forced kernel's name, or nullptr when the variable is unset or empty.
inline const char* ForcedKernelName() {
  const char* name = std::getenv("SLIMORA_KERNEL");
  return name != nullptr && *name != '\0' ? name : nullptr;
}

// Forces the kernel that SLIMORA_KERNEL names; an unknown name, or one that
// the processor cannot run, ends the program at once with a message.
inline void ForceKernelFromEnvironment() {
  const char* name = ForcedKernelName();
  if (name == nullptr) return;
  try {
    detail::ForceKernel(name);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "SLIMORA_KERNEL: %s\n", error.what());
    std::exit(2);
  }
}

}  // namespace slimora::testing
