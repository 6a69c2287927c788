#include "platform/Dispatch.h"

#include <stdexcept>
#include <utility>

namespace slimora::platform {

namespace {

FailureTrap& Trap() {
  static FailureTrap trap;
  return trap;
}

void Report(const std::exception& failure) noexcept {
  try {
    if (Trap()) Trap()(failure);
  } catch (...) {
    // Reporting itself failed (no memory for the box): nothing more to do.
  }
}

}  // namespace

void SetFailureTrap(FailureTrap trap) { Trap() = std::move(trap); }

bool HasFailureTrap() { return static_cast<bool>(Trap()); }

void Dispatch(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& failure) {
    Report(failure);
  } catch (...) {
    Report(std::runtime_error("unknown failure"));
  }
}

}  // namespace slimora::platform
