// Runs of plain ASCII between bytes and UTF-16 units, written once over a
// lane type (see core/ByteLanes.h): the pane's codec takes the bulk of a
// page's markup, its spaces and tags, a register at a time this way. Plain
// ASCII is the tab and the printable characters, 0x20 to 0x7E: the bytes
// that every encoding read as bytes shows as themselves, one unit each.
//
// Besides Load, a lane type gives these loops
//
//   std::uint64_t PlainAsciiBits(Vector)  bit j set when byte j is plain
//   void StoreWidened(char16_t*, Vector)  the kWidth bytes as kWidth units
//   Vector LoadNarrowed(const char16_t*)  kWidth units as kWidth bytes, each
//                                         unit above 0xFF as a byte that is
//                                         not plain (0x00 or 0xFF)
//
// Only the core and its tests include this.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/ByteLanes.h"

namespace slimora::detail {
namespace {

[[gnu::always_inline]] inline bool IsPlainAscii(unsigned unit) noexcept {
  return (unit >= 0x20 && unit < 0x7F) || unit == 0x09;
}

template <class Lanes>
struct AsciiRunScan {
  static constexpr std::uint64_t kWhole =
      Lanes::kWidth == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << Lanes::kWidth) - 1;

  // The units of the plain bytes at the start of `in` (n bytes) written to
  // `out`, and their count. Whole registers are written: anything may stand
  // after the run in out's first n units, and nothing beyond them.
  static std::size_t Widen(const unsigned char* in, std::size_t n, char16_t* out) noexcept {
    std::size_t i = 0;
    for (; i + Lanes::kWidth <= n; i += Lanes::kWidth) {
      const auto lanes = Lanes::Load(in + i);
      Lanes::StoreWidened(out + i, lanes);
      const std::uint64_t other = ~Lanes::PlainAsciiBits(lanes) & kWhole;
      if (other != 0) return i + static_cast<std::size_t>(std::countr_zero(other));
    }
    for (; i < n && IsPlainAscii(in[i]); ++i) out[i] = in[i];
    return i;
  }

  // The same the other way: the bytes of the plain units at the start of
  // `in` (n units), written to `out` with the same freedom within n bytes.
  static std::size_t Narrow(const char16_t* in, std::size_t n, unsigned char* out) noexcept {
    std::size_t i = 0;
    for (; i + Lanes::kWidth <= n; i += Lanes::kWidth) {
      const auto lanes = Lanes::LoadNarrowed(in + i);
      Lanes::Store(out + i, lanes);
      const std::uint64_t other = ~Lanes::PlainAsciiBits(lanes) & kWhole;
      if (other != 0) return i + static_cast<std::size_t>(std::countr_zero(other));
    }
    for (; i < n && IsPlainAscii(in[i]); ++i) out[i] = static_cast<unsigned char>(in[i]);
    return i;
  }
};

}  // namespace
}  // namespace slimora::detail
