// The planned failures of the fault tests' copy of the file layer; no part of
// the program.
#include <array>
#include <cstddef>

#include "core/files/SystemCalls.h"

namespace slimora::detail::sys {
namespace {

struct Plan {
  int reason = 0;
  int passing = 0;
  int times = 0;
};

std::array<Plan, static_cast<std::size_t>(Call::kFchown) + 1> plans;

Plan& PlanOf(Call call) { return plans[static_cast<std::size_t>(call)]; }

}  // namespace

void PlanFault(Call call, int reason, int passing, int times) noexcept {
  PlanOf(call) = Plan{reason, passing, times};
}

void ClearFaults() noexcept { plans.fill(Plan{}); }

int PlannedFault(Call call) noexcept {
  Plan& plan = PlanOf(call);
  if (plan.reason == 0 || plan.times == 0) return 0;
  if (plan.passing > 0) {
    --plan.passing;
    return 0;
  }
  if (plan.times > 0) --plan.times;
  return plan.reason;
}

}  // namespace slimora::detail::sys
