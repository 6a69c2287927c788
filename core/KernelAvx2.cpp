// The avx2 target: both scans over 32-byte registers. Compiled with -mavx2
// -mbmi -mpopcnt: nothing here may run unless the processor has what the
// table entry names, and nothing here has external linkage but what
// core/KernelBody.inc exports.
#include <immintrin.h>

#include "core/AsciiRunScan.h"
#include "core/Kernels.h"
#include "core/LineBreakScan.h"
#include "core/SpaceRunScan.h"

namespace slimora::detail::avx2 {
namespace {

// For each pattern of kept bytes in a group of 16: the shuffle that moves the
// kept ones to the front. A megabyte, made on first use in memory of its own,
// so that making it cannot fail.
using ShuffleRow = unsigned char[16];

const ShuffleRow* CompactShuffles() {
  static ShuffleRow rows[65536];
  static const bool made = [] {
    for (unsigned bits = 0; bits < 65536; ++bits) {
      unsigned count = 0;
      for (unsigned lane = 0; lane < 16; ++lane) {
        if (bits & (1u << lane)) rows[bits][count++] = static_cast<unsigned char>(lane);
      }
      for (; count < 16; ++count) rows[bits][count] = 0x80;  // gives a zero byte
    }
    return true;
  }();
  static_cast<void>(made);
  return rows;
}

struct Lanes {
  using Vector = __m256i;
  static constexpr std::size_t kWidth = 32;

  [[gnu::always_inline]] static Vector Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  [[gnu::always_inline]] static void Store(unsigned char* p, Vector v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  template <unsigned char kByte>
  [[gnu::always_inline]] static Vector Equal(Vector v) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kByte)));
  }
  [[gnu::always_inline]] static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  [[gnu::always_inline]] static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  [[gnu::always_inline]] static Vector Zero() { return _mm256_setzero_si256(); }
  // Equal's hits are all ones: minus one each.
  [[gnu::always_inline]] static Vector CountHits(Vector sums, Vector hits) {
    return _mm256_sub_epi8(sums, hits);
  }
  [[gnu::always_inline]] static std::uint64_t SumBytes(Vector v) {
    const __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
    const __m128i pairs =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(pairs)) +
           static_cast<std::uint64_t>(_mm_extract_epi64(pairs, 1));
  }
  [[gnu::always_inline]] static std::uint64_t TopBits(Vector v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  }
  [[gnu::always_inline]] static unsigned BitCount(std::uint64_t bits) {
    return static_cast<unsigned>(__builtin_popcountll(bits));
  }

  // Signed compares: the bytes from 0x80 up are below 0x20.
  [[gnu::always_inline]] static std::uint64_t PlainAsciiBits(Vector v) {
    const __m256i printable = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1F)),
                                               _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7F), v));
    return TopBits(_mm256_or_si256(printable, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x09))));
  }
  [[gnu::always_inline]] static void StoreWidened(char16_t* to, Vector v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
  }
  // Saturated as sse2's; the pack works within each half, which the
  // permutation puts back in order.
  [[gnu::always_inline]] static Vector LoadNarrowed(const char16_t* from) {
    const __m256i packed =
        _mm256_packus_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 16)));
    return _mm256_permute4x64_epi64(packed, 0xD8);
  }

  class Slimming {
   public:
    explicit Slimming(const bool* leadMember)
        : shuffles_(CompactShuffles()), ranges_(MakeLeadRanges(leadMember)) {
      const LeadNibbles tables = MakeLeadNibbles(leadMember);
      lowRows_ = Broadcast(tables.low);
      highRows_ = Broadcast(tables.high);
      nibbleBits_ = Broadcast(tables.bit);
      // Signed compares after a shift by 0x80 test (t - low) mod 256 <= span.
      flip_ = _mm256_set1_epi8(static_cast<char>(ranges_.flip));
      for (int r = 0; r < 2; ++r) {
        base_[r] = _mm256_set1_epi8(static_cast<char>(ranges_.low[r] + 0x80));
        limit_[r] = _mm256_set1_epi8(static_cast<char>(ranges_.span[r] - 127));
      }
    }

    [[gnu::always_inline]] std::uint64_t Leads(const unsigned char* chunk) const {
      return (std::uint64_t{Leads32(chunk + 32)} << 32) | Leads32(chunk);
    }

    [[gnu::always_inline]] std::size_t Compact(const unsigned char* chunk, std::uint64_t keep,
                                               unsigned char* to) const {
      // Where each group of 16 goes: the kept bytes of the groups before it,
      // each counted on its own so that no count waits for another.
      const auto offset1 = static_cast<std::size_t>(__builtin_popcountll(keep & 0xFFFF));
      const auto offset2 = static_cast<std::size_t>(__builtin_popcountll(keep & 0xFFFFFFFFu));
      const auto offset3 = static_cast<std::size_t>(__builtin_popcountll(keep & 0xFFFFFFFFFFFFu));
      // No group's store reaches the bytes of the groups after it (each lands
      // at or before its own group), so this may run in place.
      CompactGroup(chunk, keep & 0xFFFF, to);
      CompactGroup(chunk + 16, (keep >> 16) & 0xFFFF, to + offset1);
      CompactGroup(chunk + 32, (keep >> 32) & 0xFFFF, to + offset2);
      CompactGroup(chunk + 48, keep >> 48, to + offset3);
      return static_cast<std::size_t>(__builtin_popcountll(keep));
    }

   private:
    static __m256i Broadcast(const unsigned char* row) {
      return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(row)));
    }

    [[gnu::always_inline]] std::uint32_t Leads32(const unsigned char* p) const {
      const __m256i block = Load(p);
      if (ranges_.count != 0) {
        const __m256i flipped = _mm256_xor_si256(block, flip_);
        __m256i hit = _mm256_cmpgt_epi8(limit_[0], _mm256_sub_epi8(flipped, base_[0]));
        if (ranges_.count == 2) {
          hit = _mm256_or_si256(hit,
                                _mm256_cmpgt_epi8(limit_[1], _mm256_sub_epi8(flipped, base_[1])));
        }
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
      }
      // Any other set: looked up by nibble.
      const __m256i nibble = _mm256_set1_epi8(0x0F);
      const __m256i low = _mm256_and_si256(block, nibble);
      const __m256i highNibble = _mm256_and_si256(_mm256_srli_epi16(block, 4), nibble);
      const __m256i isHigh = _mm256_cmpgt_epi8(_mm256_setzero_si256(), block);
      const __m256i rows = _mm256_blendv_epi8(_mm256_shuffle_epi8(lowRows_, low),
                                              _mm256_shuffle_epi8(highRows_, low), isHigh);
      const __m256i bit = _mm256_shuffle_epi8(nibbleBits_, highNibble);
      return static_cast<std::uint32_t>(
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(rows, bit), bit)));
    }

    [[gnu::always_inline]] void CompactGroup(const unsigned char* group, std::uint64_t keep,
                                             unsigned char* to) const {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
      const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles_[keep]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, shuffle));
    }

    const ShuffleRow* shuffles_;
    const LeadRanges ranges_;
    __m256i flip_, base_[2], limit_[2];
    __m256i lowRows_, highRows_, nibbleBits_;
  };
};

using LineBreakLanes = Lanes;
using SpaceRunLanes = Lanes;
using AsciiLanes = Lanes;
constexpr char kName[] = "avx2";
constexpr CpuFeatures kNeeds = CpuFeatures::kAvx2 | CpuFeatures::kBmi1 | CpuFeatures::kPopcnt;

}  // namespace

#include "core/KernelBody.inc"

}  // namespace slimora::detail::avx2
