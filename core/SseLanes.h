// The lane type of the two 16-byte targets: sse2, for every x86-64 machine,
// and ssse3, which adds the byte shuffles that the space-run deletion needs
// and the popcnt instruction. Each of the two sources includes it, built for
// its own instruction set, and gets a type of its own (internal linkage).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/AsciiRunScan.h"
#include "core/ByteLanes.h"
#include "core/SpaceRunScan.h"

namespace slimora::detail {
namespace {

struct SseLanes {
  using Vector = __m128i;
  static constexpr std::size_t kWidth = 16;

  [[gnu::always_inline]] static Vector Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  [[gnu::always_inline]] static void Store(unsigned char* p, Vector v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  template <unsigned char kByte>
  [[gnu::always_inline]] static Vector Equal(Vector v) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kByte)));
  }
  [[gnu::always_inline]] static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  [[gnu::always_inline]] static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
  [[gnu::always_inline]] static Vector Zero() { return _mm_setzero_si128(); }
  // Equal's hits are all ones: minus one each.
  [[gnu::always_inline]] static Vector CountHits(Vector sums, Vector hits) {
    return _mm_sub_epi8(sums, hits);
  }
  [[gnu::always_inline]] static std::uint64_t SumBytes(Vector v) {
    const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  [[gnu::always_inline]] static std::uint64_t TopBits(Vector v) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
  }
  [[gnu::always_inline]] static unsigned BitCount(std::uint64_t bits) {
#if defined(__POPCNT__)
    return static_cast<unsigned>(__builtin_popcountll(bits));
#else
    return PortableBitCount(bits);
#endif
  }

  // Signed compares: the bytes from 0x80 up are below 0x20.
  [[gnu::always_inline]] static std::uint64_t PlainAsciiBits(Vector v) {
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)),
                                            _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    return TopBits(_mm_or_si128(printable, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x09))));
  }
  [[gnu::always_inline]] static void StoreWidened(char16_t* to, Vector v) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(v, zero));
  }
  // Saturated: a unit above 0xFF gives 0xFF, one from 0x8000 up 0x00.
  [[gnu::always_inline]] static Vector LoadNarrowed(const char16_t* from) {
    return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8)));
  }

#if defined(__SSSE3__)
  class Slimming {
   public:
    explicit Slimming(const bool* leadMember) : ranges_(MakeLeadRanges(leadMember)) {
      const LeadNibbles tables = MakeLeadNibbles(leadMember);
      lowRows_ = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.low));
      highRows_ = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.high));
      nibbleBits_ = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.bit));
      // Signed compares after a shift by 0x80 test (t - low) mod 256 <= span.
      flip_ = _mm_set1_epi8(static_cast<char>(ranges_.flip));
      for (int r = 0; r < 2; ++r) {
        base_[r] = _mm_set1_epi8(static_cast<char>(ranges_.low[r] + 0x80));
        limit_[r] = _mm_set1_epi8(static_cast<char>(ranges_.span[r] - 127));
      }
    }

    [[gnu::always_inline]] std::uint64_t Leads(const unsigned char* chunk) const {
      std::uint64_t mask = 0;
      for (int q = 0; q < 4; ++q) mask |= Leads16(Load(chunk + 16 * q)) << (16 * q);
      return mask;
    }

    [[gnu::always_inline]] std::size_t Compact(const unsigned char* chunk, std::uint64_t keep,
                                               unsigned char* to) const {
      // Where each group's bytes go: the kept bytes of the groups before it,
      // all counted at once, so that no store waits on the one before.
      std::uint64_t counts = keep - ((keep >> 1) & 0x5555555555555555u);
      counts = (counts & 0x3333333333333333u) + ((counts >> 2) & 0x3333333333333333u);
      counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0Fu;  // per group of 8
      const std::uint64_t before = (counts * 0x0101010101010101u) << 8;
      for (int g = 0; g < 8; ++g) {
        const unsigned bits = static_cast<unsigned>(keep >> (8 * g)) & 0xFF;
        const std::size_t offset = (before >> (8 * g)) & 0xFF;
        const __m128i group = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chunk + 8 * g));
        const __m128i shuffle =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kCompactShuffles.rows[bits]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + offset), _mm_shuffle_epi8(group, shuffle));
      }
      return BitCount(keep);
    }

   private:
    [[gnu::always_inline]] std::uint64_t Leads16(__m128i block) const {
      if (ranges_.count != 0) {
        const __m128i flipped = _mm_xor_si128(block, flip_);
        __m128i hit = _mm_cmpgt_epi8(limit_[0], _mm_sub_epi8(flipped, base_[0]));
        if (ranges_.count == 2) {
          hit = _mm_or_si128(hit, _mm_cmpgt_epi8(limit_[1], _mm_sub_epi8(flipped, base_[1])));
        }
        return TopBits(hit);
      }
      // Any other set: looked up by nibble.
      const __m128i nibble = _mm_set1_epi8(0x0F);
      const __m128i low = _mm_and_si128(block, nibble);
      const __m128i highNibble = _mm_and_si128(_mm_srli_epi16(block, 4), nibble);
      const __m128i isHigh = _mm_cmplt_epi8(block, _mm_setzero_si128());
      const __m128i rows = _mm_or_si128(_mm_andnot_si128(isHigh, _mm_shuffle_epi8(lowRows_, low)),
                                        _mm_and_si128(isHigh, _mm_shuffle_epi8(highRows_, low)));
      const __m128i bit = _mm_shuffle_epi8(nibbleBits_, highNibble);
      return TopBits(_mm_cmpeq_epi8(_mm_and_si128(rows, bit), bit));
    }

    // For each pattern of kept bytes in a group of 8: the shuffle that moves
    // the kept ones to the front.
    struct ShuffleTable {
      alignas(16) unsigned char rows[256][16];
    };
    static constexpr ShuffleTable kCompactShuffles = [] {
      ShuffleTable table{};
      for (unsigned bits = 0; bits < 256; ++bits) {
        unsigned count = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
          if (bits & (1u << lane)) table.rows[bits][count++] = static_cast<unsigned char>(lane);
        }
        for (; count < 16; ++count) table.rows[bits][count] = 0x80;  // gives a zero byte
      }
      return table;
    }();

    const LeadRanges ranges_;
    __m128i flip_, base_[2], limit_[2];
    __m128i lowRows_, highRows_, nibbleBits_;
  };
#endif
};

}  // namespace
}  // namespace slimora::detail
