// The scan kernels: every compiled form of the space-run deletion, of the
// two line-break passes, of the UTF-8 check and of the pane's runs of plain
// ASCII, in one table ordered from the fastest to the one
// every machine runs. The scans run the active entry, which is chosen once:
// the first entry whose extensions the processor has.
//
// Each target's code lives in a namespace of its own (avx512, avx2, ...), built
// for its instruction set alone; a target without one of the scans uses the
// portable form of that scan in its entry.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "core/CpuFeatures.h"
#include "core/LeadByteSet.h"
#include "core/LineBreakScan.h"
#include "core/Utf8Scan.h"

namespace slimora::detail {

// What the line-break kernels need to know of a set without CR and LF.
LineBreakLeads LineBreakLeadsOf(const LeadByteSet& leadBytes) noexcept;

// Deletes every group of k (2 or 3) spaces left to right, never starting at a
// space that follows an odd run of lead bytes. `out` may equal `in` (the
// deletion then runs in place) or be a buffer of at least n bytes; returns the
// count of bytes written. `leadMember` has 256 entries and must not mark the
// space; `checkLead` is false when it marks nothing.
using SlimFunction = std::size_t (*)(const unsigned char* in, std::size_t n, std::size_t k,
                                     unsigned char* out, const bool* leadMember, bool checkLead);

// The counting pass of NormalizeLineBreaks (see LineBreakScan::CountLone).
using CountLoneFunction = LoneBreaks (*)(const unsigned char* in, std::size_t n,
                                         const LineBreakLeads& leads);

// Its writing pass (see LineBreakScan::WriteNormalized).
using WriteNormalizedFunction = void (*)(const unsigned char* in, std::size_t n,
                                         const LineBreakLeads& leads, const LoneBreaks& lone,
                                         unsigned char* out);

// Whether bytes are UTF-8 (see core/Utf8Scan.h), for encoding detection.
using ScanUtf8Function = Utf8Kind (*)(const unsigned char* bytes, std::size_t n);

// The plain ASCII (tab, 0x20 to 0x7E) at the start of n bytes as UTF-16
// units, and the other way (see core/AsciiRunScan.h): the run's length, its
// units or bytes written to `out`, which has room for n and may be written
// anywhere within them.
using WidenAsciiFunction = std::size_t (*)(const unsigned char* in, std::size_t n, char16_t* out);
using NarrowAsciiFunction = std::size_t (*)(const char16_t* in, std::size_t n, unsigned char* out);

struct Kernel {
  const char* name;
  CpuFeatures needs;  // what the processor must have to run it
  SlimFunction slim;
  CountLoneFunction countLone;
  WriteNormalizedFunction writeNormalized;
  ScanUtf8Function scanUtf8;
  WidenAsciiFunction widenAscii;
  NarrowAsciiFunction narrowAscii;
};

// Every entry, the preferred first; the last one needs nothing.
std::span<const Kernel* const> KernelTable() noexcept;

// The first entry whose needs `features` meets.
const Kernel& FirstSupportedKernel(CpuFeatures features) noexcept;

// The entry that every scan runs, settled on first use: the one forced before
// that, or else the first the processor supports.
const Kernel& ActiveKernel() noexcept;

// Makes the entry named `name` the active one, for test and benchmark programs
// that run every scan on one kernel. Throws std::invalid_argument, with a
// message naming the known kernels, when the name is unknown or the processor
// lacks what the kernel needs, and std::logic_error after the first scan.
void ForceKernel(std::string_view name);

// Each target's table entry, made by core/KernelBody.inc in the target's own
// namespace; its functions may be called only where the processor has what
// the entry needs.
namespace portable {
extern const Kernel kKernel;
// The deletion that a target without byte shuffles runs.
std::size_t Slim(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                 const bool* leadMember, bool checkLead);
}  // namespace portable

#if defined(__x86_64__)
namespace sse2 {
extern const Kernel kKernel;
}
namespace ssse3 {
extern const Kernel kKernel;
}
namespace avx2 {
extern const Kernel kKernel;
}
namespace avx512 {
extern const Kernel kKernel;
}
#endif

}  // namespace slimora::detail
