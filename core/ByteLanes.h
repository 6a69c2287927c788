// The lane types of the scan kernels, and what is written once over them.
//
// A lane type is one target's view of a register of kWidth bytes (8, 16, 32
// or 64). Each target defines its own, with internal linkage, in the source
// that is compiled for its instruction set, and both scans (the space-run
// deletion in core/SpaceRunScan.h, the line breaks in core/LineBreakScan.h) run over
// it:
//
//   using Vector;                       kWidth bytes
//   Vector Load(const unsigned char*)   kWidth bytes from anywhere
//   void Store(unsigned char*, Vector)  kWidth bytes to anywhere
//   Vector Equal<kByte>(Vector)         the top bit of each byte equal to
//                                       kByte set, no other top bit (lower
//                                       bits may be set where the top one is)
//   Vector Or(Vector, Vector), And(Vector, Vector), Zero()
//   Vector CountHits(sums, hits)        adds 1 to each byte of sums where the
//                                       top bit of hits is set (hits as Equal
//                                       gives them); a byte must stay below
//                                       256
//   std::uint64_t SumBytes(Vector)      the sum of all bytes
//   std::uint64_t TopBits(Vector)       bit j: the top bit of byte j
//   std::uint64_t EqualBits<kByte>(Vector)
//                                       optional: TopBits(Equal<kByte>(v)) in
//                                       one step
//   unsigned BitCount(std::uint64_t)    the set bits
//   class Slimming                      the deletion's own tables, made once
//                                       per deletion from the 256-entry
//                                       lead-byte table, with
//     Slimming(const bool* leadMember)
//     std::uint64_t Leads(const unsigned char* chunk) const
//       bit j set when chunk[j] is a lead byte (64 bytes), and
//     std::size_t Compact(const unsigned char* chunk, std::uint64_t keep,
//                         unsigned char* to) const
//       writes the bytes of the 64-byte chunk whose bit in `keep` is set to
//       `to`, in order, and returns their count. It may write anything past
//       the count within the 64 bytes from `to`, and nothing beyond them, so
//       `to` may lie anywhere at or before `chunk`: the deletion can run in
//       place.
//   A lane type without Slimming (sse2's, which has no byte shuffle) serves
//   the line-break scans only.
//
// Everything here has internal linkage and calls nothing but the lane type,
// so that code built for one target can never stand in for another's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slimora::detail {
namespace {

// The masks of one 64-byte chunk, bit j for byte j, all made from one load.
struct PairMasks {
  std::uint64_t first;   // bytes equal to the first byte asked for
  std::uint64_t second;  // bytes equal to the second byte asked for
  std::uint64_t high;    // bytes of 0x80 and above
};

// TopBits(Equal<kByte>(lanes)), in one step where the lane type compares
// straight into a bit mask (EqualBits).
template <class Lanes, unsigned char kByte>
[[gnu::always_inline]] inline std::uint64_t EqualBits(typename Lanes::Vector lanes) noexcept {
  if constexpr (requires { Lanes::template EqualBits<kByte>(lanes); }) {
    return Lanes::template EqualBits<kByte>(lanes);
  } else {
    return Lanes::TopBits(Lanes::template Equal<kByte>(lanes));
  }
}

// Bit j set when byte j of the 64 bytes at p equals kByte.
template <class Lanes, unsigned char kByte>
[[gnu::always_inline]] inline std::uint64_t Bits64(const unsigned char* p) noexcept {
  std::uint64_t bits = 0;
  for (std::size_t q = 0; q < 64 / Lanes::kWidth; ++q) {
    bits |= EqualBits<Lanes, kByte>(Lanes::Load(p + Lanes::kWidth * q)) << (Lanes::kWidth * q);
  }
  return bits;
}

// The three masks of PairMasks for the 64 bytes at p.
template <class Lanes, unsigned char kFirst, unsigned char kSecond>
[[gnu::always_inline]] inline PairMasks Pair64(const unsigned char* p) noexcept {
  PairMasks masks{0, 0, 0};
  for (std::size_t q = 0; q < 64 / Lanes::kWidth; ++q) {
    const auto lanes = Lanes::Load(p + Lanes::kWidth * q);
    const unsigned shift = Lanes::kWidth * q;
    masks.first |= EqualBits<Lanes, kFirst>(lanes) << shift;
    masks.second |= EqualBits<Lanes, kSecond>(lanes) << shift;
    masks.high |= Lanes::TopBits(lanes) << shift;
  }
  return masks;
}

// 32 bytes, the buffers apart.
template <class Lanes>
[[gnu::always_inline]] inline void Copy32(unsigned char* to, const unsigned char* from) noexcept {
  if constexpr (Lanes::kWidth > 32) {
    __builtin_memcpy(to, from, 32);
  } else {
    for (std::size_t q = 0; q < 32 / Lanes::kWidth; ++q) {
      Lanes::Store(to + Lanes::kWidth * q, Lanes::Load(from + Lanes::kWidth * q));
    }
  }
}

// The set bits of a mask, for targets without the popcnt instruction (the
// compiler's builtin would be a library call there).
[[gnu::always_inline]] inline unsigned PortableBitCount(std::uint64_t bits) noexcept {
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((bits * 0x0101010101010101u) >> 56);
}

}  // namespace
}  // namespace slimora::detail
