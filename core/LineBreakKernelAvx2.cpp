// Compiled with -mavx2 -mbmi -mpopcnt: nothing here may be reached unless
// HaveAvx2() said yes, and nothing here has external linkage but the entries.
#include <immintrin.h>

#include "core/TextScan.h"

namespace slimora::detail {
namespace {

// Two AVX2 registers; the lane type of core/ByteLanes.h.
struct Avx2Lanes {
  // Bit j of the result stands for p[j]; all 64 bytes from p must be readable.
  template <unsigned char kByte>
  static std::uint64_t Bits64(const unsigned char* p) noexcept {
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(kByte));
    return Join(_mm256_cmpeq_epi8(Load(p), wanted), _mm256_cmpeq_epi8(Load(p + 32), wanted));
  }

  template <unsigned char kFirst, unsigned char kSecond>
  static PairMasks Pair64(const unsigned char* p) noexcept {
    const __m256i low = Load(p);
    const __m256i high = Load(p + 32);
    const __m256i first = _mm256_set1_epi8(static_cast<char>(kFirst));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(kSecond));
    // The third mask needs no comparison: Join gathers top bits, which are set exactly in bytes of
    // 0x80 or above.
    return {Join(_mm256_cmpeq_epi8(low, first), _mm256_cmpeq_epi8(high, first)),
            Join(_mm256_cmpeq_epi8(low, second), _mm256_cmpeq_epi8(high, second)), Join(low, high)};
  }

  // Counts in byte lanes, each taking at most two per chunk; the loads one
  // byte back give the byte before each.
  template <unsigned char kCounted, unsigned char kUnwanted>
  static RunTally Tally(const unsigned char* p, std::size_t chunks, bool watchHigh) noexcept {
    const __m256i counted = _mm256_set1_epi8(static_cast<char>(kCounted));
    const __m256i unwanted = _mm256_set1_epi8(static_cast<char>(kUnwanted));
    __m256i sum = _mm256_setzero_si256();
    __m256i seen = _mm256_setzero_si256();       // unwanted bytes
    __m256i afterHigh = _mm256_setzero_si256();  // top bits: counted bytes after high ones
    for (std::size_t c = 0; c < chunks; ++c) {
      for (int h = 0; h < 2; ++h) {
        const unsigned char* at = p + 64 * c + 32 * h;
        const __m256i lanes = Load(at);
        const __m256i hits = _mm256_cmpeq_epi8(lanes, counted);
        // A match is 0xFF, that is -1, so subtracting it adds one to its lane.
        sum = _mm256_sub_epi8(sum, hits);
        seen = _mm256_or_si256(seen, _mm256_cmpeq_epi8(lanes, unwanted));
        // A hit is all ones, so the AND keeps the top bit of the byte before it. The first load
        // starts at p[-1], which must be readable.
        afterHigh = _mm256_or_si256(afterHigh, _mm256_and_si256(hits, Load(at - 1)));
      }
    }
    const __m256i doubts = watchHigh ? _mm256_or_si256(seen, afterHigh) : seen;
    // Differences from zero add up each group of eight counters into a 64-bit lane, where the
    // total cannot wrap; the four lanes are then folded into two, and those into one count.
    const __m256i total = _mm256_sad_epu8(sum, _mm256_setzero_si256());
    const __m128i pairs =
        _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    const auto count = static_cast<std::uint64_t>(_mm_cvtsi128_si64(pairs)) +
                       static_cast<std::uint64_t>(_mm_extract_epi64(pairs, 1));
    // The movemask reads top bits alone, so the lower bits left in afterHigh by bytes below 0x80
    // do not count as doubts.
    return {static_cast<std::size_t>(count), _mm256_movemask_epi8(doubts) == 0};
  }

  static unsigned BitCount(std::uint64_t bits) noexcept {
    return static_cast<unsigned>(__builtin_popcountll(bits));
  }

  static void Copy32(unsigned char* to, const unsigned char* from) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), Load(from));
  }

 private:
  static __m256i Load(const unsigned char* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  // Both masks go through uint32_t because movemask returns an int: with byte 31 of the low half
  // set it is negative, and widening it directly would set bits 32 to 63 as well.
  static std::uint64_t Join(__m256i low, __m256i high) noexcept {
    return (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32) |
           static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
  }
};

using Avx2Scan = LineBreakScan<Avx2Lanes>;

}  // namespace

LoneBreaks CountLoneBreaksAvx2(const unsigned char* in, std::size_t n,
                               const LineBreakLeads& leads) {
  return Avx2Scan::CountLone(in, n, leads);
}

// Here lone must be the count taken from the same in, n and leads, as it picks the faster path and
// sizes the output: out needs n + lone.count bytes. The buffers must not overlap, since output
// runs ahead of input with each inserted byte and would overwrite bytes not yet read.
void WriteNormalizedAvx2(const unsigned char* in, std::size_t n, const LineBreakLeads& leads,
                         const LoneBreaks& lone, unsigned char* out) {
  Avx2Scan::WriteNormalized(in, n, leads, lone, out);
}

}  // namespace slimora::detail
