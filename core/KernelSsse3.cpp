// The ssse3 target: both scans over 16-byte registers, with byte shuffles and
// popcnt. Compiled with -mssse3 -mpopcnt: nothing here may run unless the
// processor has what the table entry names, and nothing here has external
// linkage but the entries.
#include "core/Kernels.h"
#include "core/SlimChunks.h"
#include "core/SseLanes.h"
#include "core/TextScan.h"

namespace slimora::detail::ssse3 {
namespace {

using Scan = LineBreakScan<SseLanes>;

}  // namespace

std::size_t Slim(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                 const bool* leadMember, bool checkLead) {
  return SlimChunks<SseLanes>(in, n, k, out, leadMember, checkLead);
}

LoneBreaks CountLone(const unsigned char* in, std::size_t n, const LineBreakLeads& leads) {
  return Scan::CountLone(in, n, leads);
}

void WriteNormalized(const unsigned char* in, std::size_t n, const LineBreakLeads& leads,
                     const LoneBreaks& lone, unsigned char* out) {
  Scan::WriteNormalized(in, n, leads, lone, out);
}

}  // namespace slimora::detail::ssse3
