// Wide byte comparisons for the text scans, 64 bytes at a time into a bit
// mask (bit j for byte j): SSE2 where the compiler offers it, 64-bit words
// everywhere else. Compiled for the baseline machine only.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slimora::detail {

// Eight 64-bit words, each compared lane by lane.
struct WordLanes {
  // Bit j set when byte j equals kByte.
  template <unsigned char kByte>
  static std::uint64_t Bits64(const unsigned char* p) noexcept {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t bits = 0;
    for (int w = 0; w < 8; ++w) {
      const std::uint64_t x = Word(p + 8 * w) ^ (0x0101010101010101u * kByte);
      // Exact zero-byte test: no carry crosses a lane, so no false hits.
      bits |= TopBits(~(((x & kLow7) + kLow7) | x | kLow7)) << (8 * w);
    }
    return bits;
  }

  // Bit j set when byte j is 0x80 or above.
  static std::uint64_t High64(const unsigned char* p) noexcept {
    std::uint64_t bits = 0;
    for (int w = 0; w < 8; ++w) bits |= TopBits(Word(p + 8 * w)) << (8 * w);
    return bits;
  }

 private:
  // Eight bytes, the first of them lowest.
  static std::uint64_t Word(const unsigned char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }

  // The top bits of the eight bytes, gathered in order into 8 bits: byte j's
  // bit, moved to bit 0 of its byte, lands on bit 56 + j of the product.
  static std::uint64_t TopBits(std::uint64_t word) noexcept {
    return (((word >> 7) & 0x0101010101010101u) * 0x0102040810204080u) >> 56;
  }
};

#if defined(__SSE2__)
// Four SSE2 registers.
struct Sse2Lanes {
  template <unsigned char kByte>
  static std::uint64_t Bits64(const unsigned char* p) noexcept {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(kByte));
    std::uint64_t bits = 0;
    for (int q = 0; q < 4; ++q) {
      bits |= std::uint64_t{Movemask(_mm_cmpeq_epi8(Load(p + 16 * q), wanted))} << (16 * q);
    }
    return bits;
  }

  static std::uint64_t High64(const unsigned char* p) noexcept {
    std::uint64_t bits = 0;
    for (int q = 0; q < 4; ++q) bits |= std::uint64_t{Movemask(Load(p + 16 * q))} << (16 * q);
    return bits;
  }

 private:
  static __m128i Load(const unsigned char* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static std::uint32_t Movemask(__m128i lanes) noexcept {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
  }
};
using FastLanes = Sse2Lanes;
#else
using FastLanes = WordLanes;
#endif

}  // namespace slimora::detail
