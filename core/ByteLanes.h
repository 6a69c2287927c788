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

// The masks of one 64-byte chunk that the line-break scan reads, all made
// from the same loads.
struct PairMasks {
  std::uint64_t first;   // bytes equal to the first byte asked for
  std::uint64_t second;  // bytes equal to the second byte asked for
  std::uint64_t high;    // bytes of 0x80 and above
};

// What Tally finds in a run of chunks.
struct RunTally {
  std::size_t counted;  // bytes equal to the counted byte
  bool plain;           // no byte equal to the unwanted one, and no counted byte after a high one
};

// The most chunks one Tally takes: its byte counters must not wrap.
constexpr std::size_t kTallyChunks = 64;

// The set bits of a mask, without the popcnt instruction, which the baseline
// machine lacks (the compiler's builtin would be a library call).
inline unsigned PortableBitCount(std::uint64_t bits) noexcept {
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((bits * 0x0101010101010101u) >> 56);
}

// Every lane type offers:
//   Bits64<kByte>(p)             bit j set when byte j equals kByte
//   Pair64<kFirst, kSecond>(p)   the three masks of PairMasks
//   Tally<kCounted, kUnwanted>(p, chunks, watchHigh)
//                                over `chunks` (at most kTallyChunks) chunks
//                                from p: the count of kCounted bytes, and
//                                whether the run is plain; a counted byte
//                                after a high one (the byte before p too)
//                                makes it not plain only with watchHigh.
//                                Reads p[-1].
//   BitCount(bits)               the set bits
//   Copy32(to, from)             32 bytes, the buffers apart

// Eight 64-bit words, each compared lane by lane.
struct WordLanes {
  template <unsigned char kByte>
  static std::uint64_t Bits64(const unsigned char* p) noexcept {
    std::uint64_t bits = 0;
    for (int w = 0; w < 8; ++w) bits |= TopBits(Equal<kByte>(Word(p + 8 * w))) << (8 * w);
    return bits;
  }

  template <unsigned char kFirst, unsigned char kSecond>
  static PairMasks Pair64(const unsigned char* p) noexcept {
    PairMasks masks{0, 0, 0};
    for (int w = 0; w < 8; ++w) {
      const std::uint64_t word = Word(p + 8 * w);
      masks.first |= TopBits(Equal<kFirst>(word)) << (8 * w);
      masks.second |= TopBits(Equal<kSecond>(word)) << (8 * w);
      masks.high |= TopBits(word) << (8 * w);
    }
    return masks;
  }

  template <unsigned char kCounted, unsigned char kUnwanted>
  static RunTally Tally(const unsigned char* p, std::size_t chunks, bool watchHigh) noexcept {
    std::size_t counted = 0;
    std::uint64_t seen = 0;       // unwanted bytes
    std::uint64_t afterHigh = 0;  // counted bytes after high ones
    std::uint64_t highBefore = p[-1] >> 7;
    for (std::size_t c = 0; c < chunks; ++c) {
      const PairMasks masks = Pair64<kCounted, kUnwanted>(p + 64 * c);
      counted += BitCount(masks.first);
      seen |= masks.second;
      afterHigh |= masks.first & ((masks.high << 1) | highBefore);
      highBefore = masks.high >> 63;
    }
    return {counted, (seen | (watchHigh ? afterHigh : 0)) == 0};
  }

  static unsigned BitCount(std::uint64_t bits) noexcept { return PortableBitCount(bits); }

  static void Copy32(unsigned char* to, const unsigned char* from) noexcept {
    std::memcpy(to, from, 32);
  }

 private:
  // Eight bytes, the first of them lowest.
  static std::uint64_t Word(const unsigned char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }

  // The top bit of each byte set exactly where the byte equals kByte: no
  // carry crosses a lane, so there are no false hits.
  template <unsigned char kByte>
  static std::uint64_t Equal(std::uint64_t word) noexcept {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t x = word ^ (0x0101010101010101u * kByte);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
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
      bits |= Movemask(_mm_cmpeq_epi8(Load(p + 16 * q), wanted)) << (16 * q);
    }
    return bits;
  }

  template <unsigned char kFirst, unsigned char kSecond>
  static PairMasks Pair64(const unsigned char* p) noexcept {
    const __m128i first = _mm_set1_epi8(static_cast<char>(kFirst));
    const __m128i second = _mm_set1_epi8(static_cast<char>(kSecond));
    PairMasks masks{0, 0, 0};
    for (int q = 0; q < 4; ++q) {
      const __m128i lanes = Load(p + 16 * q);
      masks.first |= Movemask(_mm_cmpeq_epi8(lanes, first)) << (16 * q);
      masks.second |= Movemask(_mm_cmpeq_epi8(lanes, second)) << (16 * q);
      masks.high |= Movemask(lanes) << (16 * q);
    }
    return masks;
  }

  // Counts in byte lanes, each taking at most two per chunk; the loads one
  // byte back give the byte before each.
  template <unsigned char kCounted, unsigned char kUnwanted>
  static RunTally Tally(const unsigned char* p, std::size_t chunks, bool watchHigh) noexcept {
    const __m128i counted = _mm_set1_epi8(static_cast<char>(kCounted));
    const __m128i unwanted = _mm_set1_epi8(static_cast<char>(kUnwanted));
    __m128i sums[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    __m128i seen = _mm_setzero_si128();       // unwanted bytes
    __m128i afterHigh = _mm_setzero_si128();  // top bits: counted bytes after high ones
    for (std::size_t c = 0; c < chunks; ++c) {
      for (int q = 0; q < 4; ++q) {
        const unsigned char* at = p + 64 * c + 16 * q;
        const __m128i lanes = Load(at);
        const __m128i hits = _mm_cmpeq_epi8(lanes, counted);
        sums[q / 2] = _mm_sub_epi8(sums[q / 2], hits);
        seen = _mm_or_si128(seen, _mm_cmpeq_epi8(lanes, unwanted));
        afterHigh = _mm_or_si128(afterHigh, _mm_and_si128(hits, Load(at - 1)));
      }
    }
    const __m128i doubts = watchHigh ? _mm_or_si128(seen, afterHigh) : seen;
    const __m128i total = _mm_add_epi64(_mm_sad_epu8(sums[0], _mm_setzero_si128()),
                                        _mm_sad_epu8(sums[1], _mm_setzero_si128()));
    // Each half of `total` is far below 2^32.
    const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(total));
    const auto high =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total)));
    return {std::size_t{low} + high, Movemask(doubts) == 0};
  }

  static unsigned BitCount(std::uint64_t bits) noexcept { return PortableBitCount(bits); }

  static void Copy32(unsigned char* to, const unsigned char* from) noexcept {
    std::memcpy(to, from, 32);
  }

 private:
  static __m128i Load(const unsigned char* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static std::uint64_t Movemask(__m128i lanes) noexcept {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
  }
};
using FastLanes = Sse2Lanes;
#else
using FastLanes = WordLanes;
#endif

}  // namespace slimora::detail
