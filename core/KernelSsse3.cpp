// The ssse3 target: the scans over 16-byte registers, with byte shuffles and
// popcnt. Compiled with -mssse3 -mpopcnt: nothing here may run unless the
// processor has what the table entry names, and nothing here has external
// linkage but what core/KernelBody.inc exports.
#include "core/Kernels.h"
#include "core/LineBreakScan.h"
#include "core/SpaceRunScan.h"
#include "core/SseLanes.h"

namespace slimora::detail::ssse3 {
namespace {

using LineBreakLanes = SseLanes;
using AsciiLanes = SseLanes;
using SpaceRunLanes = SseLanes;
constexpr char kName[] = "ssse3";
constexpr CpuFeatures kNeeds = CpuFeatures::kSsse3 | CpuFeatures::kPopcnt;

}  // namespace

using portable::ScanUtf8;  // no 16-byte form of the UTF-8 check

#include "core/KernelBody.inc"

}  // namespace slimora::detail::ssse3
