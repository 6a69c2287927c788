// The sse2 target: the line-break scans over 16-byte registers, for every
// x86-64 machine. Its table entry deletes space runs with the portable form,
// since the deletion's lead-byte lookup and compaction need byte shuffles.
#include "core/Kernels.h"
#include "core/SseLanes.h"
#include "core/TextScan.h"

namespace slimora::detail::sse2 {
namespace {

using Scan = LineBreakScan<SseLanes>;

}  // namespace

LoneBreaks CountLone(const unsigned char* in, std::size_t n, const LineBreakLeads& leads) {
  return Scan::CountLone(in, n, leads);
}

void WriteNormalized(const unsigned char* in, std::size_t n, const LineBreakLeads& leads,
                     const LoneBreaks& lone, unsigned char* out) {
  Scan::WriteNormalized(in, n, leads, lone, out);
}

}  // namespace slimora::detail::sse2
