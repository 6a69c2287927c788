// Wide byte comparisons for the text scans: one lane per byte, a bit mask per
// block. SSE2 where the compiler offers it, 64-bit words everywhere else.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slimora::detail {

// Eight lanes in a 64-bit word; a matching lane has its top bit set.
struct WordLanes {
  using Mask = std::uint64_t;
  static constexpr std::size_t kWidth = 8;

  template <unsigned char kByte>
  static Mask Equal(const unsigned char* p) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t x = word ^ (kOnes * kByte);
    // Exact zero-byte test: no carry crosses a lane, so no false hits.
    return ~(((x & kLow7) + kLow7) | x | kLow7);
  }

  static Mask Not(Mask m) noexcept { return m ^ 0x8080808080808080u; }

  // Lane of the first set bit, in text order.
  static std::size_t First(Mask m) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
      return static_cast<std::size_t>(std::countr_zero(m)) / 8;
    } else {
      return static_cast<std::size_t>(std::countl_zero(m)) / 8;
    }
  }

  // The mask without its first lane in text order.
  static Mask DropFirst(Mask m) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
      return m & (m - 1);
    } else {
      return m & ~(Mask{1} << (63 - std::countl_zero(m)));
    }
  }

  static void Copy(unsigned char* to, const unsigned char* from) noexcept {
    std::memcpy(to, from, kWidth);
  }

  // 64 bytes at once: bit j set when byte j equals kByte, or is 0x80 or above.
  template <unsigned char kByte>
  static std::uint64_t Bits64(const unsigned char* p) noexcept {
    std::uint64_t bits = 0;
    for (int w = 0; w < 8; ++w) bits |= TopBits(Equal<kByte>(p + 8 * w)) << (8 * w);
    return bits;
  }
  static std::uint64_t High64(const unsigned char* p) noexcept {
    std::uint64_t bits = 0;
    for (int w = 0; w < 8; ++w) {
      std::uint64_t word;
      std::memcpy(&word, p + 8 * w, sizeof word);
      bits |= TopBits(word & 0x8080808080808080u) << (8 * w);
    }
    return bits;
  }

 private:
  // The top bits of the eight lanes, gathered in text order into 8 bits.
  static std::uint64_t TopBits(std::uint64_t lanes) noexcept {
    if constexpr (std::endian::native == std::endian::big) lanes = __builtin_bswap64(lanes);
    // Lane j's bit, moved to bit 0 of its byte, lands on bit 56 + j.
    return (((lanes >> 7) & 0x0101010101010101u) * 0x0102040810204080u) >> 56;
  }
};

#if defined(__SSE2__)
// Sixteen lanes in an SSE2 register; bit j of the mask is lane j.
struct Sse2Lanes {
  using Mask = std::uint32_t;
  static constexpr std::size_t kWidth = 16;

  template <unsigned char kByte>
  static Mask Equal(const unsigned char* p) noexcept {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(kByte)));
    return static_cast<Mask>(_mm_movemask_epi8(hits));
  }

  static Mask Not(Mask m) noexcept { return m ^ 0xFFFFu; }

  static std::size_t First(Mask m) noexcept {
    return static_cast<std::size_t>(std::countr_zero(m));
  }

  static Mask DropFirst(Mask m) noexcept { return m & (m - 1); }

  static void Copy(unsigned char* to, const unsigned char* from) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }

  // 64 bytes at once: bit j set when byte j equals kByte, or is 0x80 or above.
  template <unsigned char kByte>
  static std::uint64_t Bits64(const unsigned char* p) noexcept {
    std::uint64_t bits = 0;
    for (int q = 0; q < 4; ++q) bits |= std::uint64_t{Equal<kByte>(p + 16 * q)} << (16 * q);
    return bits;
  }
  static std::uint64_t High64(const unsigned char* p) noexcept {
    std::uint64_t bits = 0;
    for (int q = 0; q < 4; ++q) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
      bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(block))} << (16 * q);
    }
    return bits;
  }
};
using FastLanes = Sse2Lanes;
#else
using FastLanes = WordLanes;
#endif

}  // namespace slimora::detail
