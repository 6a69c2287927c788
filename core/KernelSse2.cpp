// The sse2 target: the line-break scans over 16-byte registers, for every
// x86-64 machine. Its table entry deletes space runs with the portable form,
// since the deletion's lead-byte lookup and compaction need byte shuffles.
#include "core/Kernels.h"
#include "core/LineBreakScan.h"
#include "core/SseLanes.h"

namespace slimora::detail::sse2 {
namespace {

using LineBreakLanes = SseLanes;
using AsciiLanes = SseLanes;
constexpr char kName[] = "sse2";
constexpr CpuFeatures kNeeds = CpuFeatures::kSse2;

}  // namespace

#define SLIMORA_KERNEL_BORROWS_SLIM
using portable::ScanUtf8;

#include "core/KernelBody.inc"

}  // namespace slimora::detail::sse2
