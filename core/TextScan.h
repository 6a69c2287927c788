// The scanning loop behind NormalizeLineBreaks, written once over a lane type
// so that the wide and the portable forms are the same code. Only the core and
// its tests include this.
#pragma once

#include <cstddef>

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
  std::size_t i = 0;
  for (; i + Lanes::kWidth <= n; i += Lanes::kWidth) {
    auto breaks = Lanes::template Equal<kLf>(in + i) | Lanes::template Equal<kCr>(in + i);
    while (breaks != 0) {
      const std::size_t lane = Lanes::First(breaks);
      visit(i + lane);
      breaks = Lanes::DropFirst(breaks);
    }
  }
  for (; i < n; ++i) {
    if (in[i] == kLf || in[i] == kCr) visit(i);
  }
}

}  // namespace slimora::detail
