// Compiled with -mssse3 -mpopcnt: nothing here may be reached unless
// HaveSsse3() said yes, and nothing here has external linkage but the entry.
#include <immintrin.h>

#include "core/SlimChunks.h"
#include "core/SlimKernels.h"

namespace slimora::detail {
namespace {

// For each pattern of kept bytes in a group of 8: the shuffle that moves the
// kept ones to the front.
struct ShuffleTable {
  alignas(16) unsigned char rows[256][16];
};
constexpr ShuffleTable kCompactShuffles = [] {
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

class Ssse3Isa {
 public:
  explicit Ssse3Isa(const bool* leadMember) {
    const LeadNibbles tables = MakeLeadNibbles(leadMember);
    lowRows_ = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.low));
    highRows_ = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.high));
    nibbleBits_ = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.bit));
  }

  [[gnu::always_inline]] std::uint64_t Spaces(const unsigned char* chunk) const {
    const __m128i space = _mm_set1_epi8(' ');
    std::uint64_t mask = 0;
    for (int q = 0; q < 4; ++q) {
      const __m128i block = Load(chunk + 16 * q);
      const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, space)));
      mask |= std::uint64_t{bits} << (16 * q);
    }
    return mask;
  }

  [[gnu::always_inline]] std::uint64_t Leads(const unsigned char* chunk) const {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    std::uint64_t mask = 0;
    for (int q = 0; q < 4; ++q) {
      const __m128i block = Load(chunk + 16 * q);
      const __m128i low = _mm_and_si128(block, nibble);
      const __m128i highNibble = _mm_and_si128(_mm_srli_epi16(block, 4), nibble);
      const __m128i isHigh = _mm_cmplt_epi8(block, _mm_setzero_si128());
      const __m128i rows = _mm_or_si128(_mm_andnot_si128(isHigh, _mm_shuffle_epi8(lowRows_, low)),
                                        _mm_and_si128(isHigh, _mm_shuffle_epi8(highRows_, low)));
      const __m128i bit = _mm_shuffle_epi8(nibbleBits_, highNibble);
      const __m128i hit = _mm_cmpeq_epi8(_mm_and_si128(rows, bit), bit);
      mask |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(hit))} << (16 * q);
    }
    return mask;
  }

  [[gnu::always_inline]] static std::size_t Compact(const unsigned char* chunk, std::uint64_t keep,
                                                    unsigned char* to) {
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
    return static_cast<std::size_t>(__builtin_popcountll(keep));
  }

 private:
  static __m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }

  __m128i lowRows_, highRows_, nibbleBits_;
};

}  // namespace

std::size_t SlimSsse3(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                      const bool* leadMember, bool checkLead) {
  return SlimChunks<Ssse3Isa>(in, n, k, out, leadMember, checkLead);
}

}  // namespace slimora::detail
