// The scanning loop behind NormalizeLineBreaks, written once over a lane type
// so that the wide and the portable forms are the same code. Only the core and
// its tests include this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ByteLanes.h"
#include "core/LeadByteSet.h"

namespace slimora::detail {

constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// Whether the byte at `pos` is the second byte of a double-byte character: the
// lead bytes right before it form an unbroken run of odd length.
inline bool IsTrailByte(const unsigned char* text, std::size_t pos,
                        const LeadByteSet& leadBytes) noexcept {
  std::size_t run = 0;
  while (pos > run && leadBytes.Contains(text[pos - run - 1])) ++run;
  return run % 2 == 1;
}

// Calls `lone(pos)` for every lone CR or LF, in order, under the line-break
// units: a lead byte takes the next byte with it, CR LF is one break. Needs a
// set without CR and LF.
template <class Lanes, class OnLone>
void ForEachLoneBreak(const unsigned char* in, std::size_t n, const LeadByteSet& leadBytes,
                      OnLone&& lone) {
  const bool checkLead = !leadBytes.Empty();
  auto trail = [&](std::size_t pos) {
    return checkLead && pos > 0 && leadBytes.Contains(in[pos - 1]) &&
           IsTrailByte(in, pos, leadBytes);
  };
  auto visit = [&](std::size_t pos) {
    if (trail(pos)) return;
    if (in[pos] == kLf) {
      if (pos > 0 && in[pos - 1] == kCr && !trail(pos - 1)) return;
    } else if (pos + 1 < n && in[pos + 1] == kLf) {
      return;
    }
    lone(pos);
  };
  // 64 bytes at a time. Where no CR or LF follows a byte that may be a lead
  // byte, none of them is the second byte of a character, and the lone ones
  // follow from the masks alone; elsewhere each is looked at on its own.
  bool highLeadsOnly = true;
  for (int byte = 0; byte < 0x80; ++byte) highLeadsOnly = highLeadsOnly && !leadBytes.Contains(byte);
  auto each = [](std::uint64_t bits, std::size_t at, auto&& call) {
    for (; bits != 0; bits &= bits - 1) call(at + static_cast<std::size_t>(__builtin_ctzll(bits)));
  };
  std::size_t i = 0;
  for (; i + 65 <= n; i += 64) {
    const std::uint64_t lf = Lanes::template Bits64<kLf>(in + i);
    const std::uint64_t cr = Lanes::template Bits64<kCr>(in + i);
    if ((lf | cr) == 0) continue;
    if (checkLead) {
      const std::uint64_t afterHigh =
          (Lanes::High64(in + i) << 1) | (i > 0 && in[i - 1] >= 0x80 ? 1u : 0u);
      if (!highLeadsOnly || ((lf | cr) & afterHigh) != 0) {
        each(lf | cr, i, visit);
        continue;
      }
    }
    const std::uint64_t crBefore = i > 0 && in[i - 1] == kCr && !trail(i - 1) ? 1 : 0;
    const std::uint64_t lfAfter = in[i + 64] == kLf ? 1 : 0;
    each((lf & ~((cr << 1) | crBefore)) | (cr & ~((lf >> 1) | (lfAfter << 63))), i, lone);
  }
  for (; i < n; ++i) {
    if (in[i] == kLf || in[i] == kCr) visit(i);
  }
}

}  // namespace slimora::detail
