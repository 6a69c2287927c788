// The avx512 target: both scans over 64-byte registers, compares straight
// into bit masks and the deletion's compaction in one byte compress. Compiled
// with -mavx512f -mavx512bw -mavx512vbmi2 -mbmi -mpopcnt: nothing here may
// run unless the processor has what the table entry names, and nothing here
// has external linkage but what core/KernelBody.inc exports.
#include <immintrin.h>

#include <cstring>

#include "core/AsciiRunScan.h"
#include "core/Kernels.h"
#include "core/LineBreakScan.h"
#include "core/SpaceRunScan.h"

namespace slimora::detail::avx512 {
namespace {

struct Lanes {
  using Vector = __m512i;
  static constexpr std::size_t kWidth = 64;

  [[gnu::always_inline]] static Vector Load(const unsigned char* p) {
    return _mm512_loadu_si512(p);
  }
  [[gnu::always_inline]] static void Store(unsigned char* p, Vector v) {
    _mm512_storeu_si512(p, v);
  }
  template <unsigned char kByte>
  [[gnu::always_inline]] static std::uint64_t EqualBits(Vector v) {
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(kByte)));
  }
  template <unsigned char kByte>
  [[gnu::always_inline]] static Vector Equal(Vector v) {
    return _mm512_movm_epi8(EqualBits<kByte>(v));
  }
  [[gnu::always_inline]] static Vector Or(Vector a, Vector b) { return _mm512_or_si512(a, b); }
  [[gnu::always_inline]] static Vector And(Vector a, Vector b) { return _mm512_and_si512(a, b); }
  [[gnu::always_inline]] static Vector Zero() { return _mm512_setzero_si512(); }
  // Equal's hits are all ones: minus one each.
  [[gnu::always_inline]] static Vector CountHits(Vector sums, Vector hits) {
    return _mm512_sub_epi8(sums, hits);
  }
  // Once per tally: the eight sums through memory.
  [[gnu::always_inline]] static std::uint64_t SumBytes(Vector v) {
    std::uint64_t sums[8];
    _mm512_storeu_si512(sums, _mm512_sad_epu8(v, _mm512_setzero_si512()));
    std::uint64_t total = 0;
    for (std::uint64_t sum : sums) total += sum;
    return total;
  }
  [[gnu::always_inline]] static std::uint64_t TopBits(Vector v) { return _mm512_movepi8_mask(v); }
  [[gnu::always_inline]] static unsigned BitCount(std::uint64_t bits) {
    return static_cast<unsigned>(__builtin_popcountll(bits));
  }

  // Signed compares: the bytes from 0x80 up are below 0x20.
  [[gnu::always_inline]] static std::uint64_t PlainAsciiBits(Vector v) {
    return (_mm512_cmpgt_epi8_mask(v, _mm512_set1_epi8(0x1F)) &
            _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(0x7F))) |
           EqualBits<0x09>(v);
  }
  // Unpacking works within each 16-byte lane, and takes the low or the high
  // half of each: the permutations put the halves back in order. (Nothing
  // here goes through a half register, whose intrinsics leave the other
  // half undefined.)
  [[gnu::always_inline]] static void StoreWidened(char16_t* to, Vector v) {
    const __m512i low = _mm512_unpacklo_epi8(v, _mm512_setzero_si512());
    const __m512i high = _mm512_unpackhi_epi8(v, _mm512_setzero_si512());
    _mm512_storeu_si512(
        to, _mm512_permutex2var_epi64(low, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), high));
    _mm512_storeu_si512(to + 32, _mm512_permutex2var_epi64(
                                     low, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), high));
  }
  // Saturated: a unit above 0xFF gives 0xFF, one from 0x8000 up 0x00. The
  // pack, too, works within each lane.
  [[gnu::always_inline]] static Vector LoadNarrowed(const char16_t* from) {
    const __m512i packed =
        _mm512_packus_epi16(_mm512_loadu_si512(from), _mm512_loadu_si512(from + 32));
    return _mm512_permutex2var_epi64(packed, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
  }

  class Slimming {
   public:
    explicit Slimming(const bool* leadMember) : ranges_(MakeLeadRanges(leadMember)) {
      const LeadNibbles tables = MakeLeadNibbles(leadMember);
      lowRows_ = Broadcast(tables.low);
      highRows_ = Broadcast(tables.high);
      nibbleBits_ = Broadcast(tables.bit);
      flip_ = _mm512_set1_epi8(static_cast<char>(ranges_.flip));
      for (int r = 0; r < 2; ++r) {
        low_[r] = _mm512_set1_epi8(static_cast<char>(ranges_.low[r]));
        span_[r] = _mm512_set1_epi8(static_cast<char>(ranges_.span[r]));
      }
    }

    [[gnu::always_inline]] std::uint64_t Leads(const unsigned char* chunk) const {
      const __m512i block = Load(chunk);
      if (ranges_.count != 0) {
        const __m512i flipped = _mm512_xor_si512(block, flip_);
        std::uint64_t hits = _mm512_cmple_epu8_mask(_mm512_sub_epi8(flipped, low_[0]), span_[0]);
        if (ranges_.count == 2) {
          hits |= _mm512_cmple_epu8_mask(_mm512_sub_epi8(flipped, low_[1]), span_[1]);
        }
        return hits;
      }
      // Any other set: looked up by nibble.
      const __m512i nibble = _mm512_set1_epi8(0x0F);
      const __m512i low = _mm512_and_si512(block, nibble);
      const __m512i highNibble = _mm512_and_si512(_mm512_srli_epi16(block, 4), nibble);
      const __m512i rows =
          _mm512_mask_blend_epi8(_mm512_movepi8_mask(block), _mm512_shuffle_epi8(lowRows_, low),
                                 _mm512_shuffle_epi8(highRows_, low));
      return _mm512_test_epi8_mask(rows, _mm512_shuffle_epi8(nibbleBits_, highNibble));
    }

    [[gnu::always_inline]] static std::size_t Compact(const unsigned char* chunk,
                                                      std::uint64_t keep, unsigned char* to) {
      _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, Load(chunk)));
      return static_cast<std::size_t>(__builtin_popcountll(keep));
    }

   private:
    // The 16-byte row in each of the four lanes that byte shuffles look up in.
    static __m512i Broadcast(const unsigned char* row) {
      unsigned char lanes[64];
      for (int lane = 0; lane < 4; ++lane) std::memcpy(lanes + 16 * lane, row, 16);
      return _mm512_loadu_si512(lanes);
    }

    const LeadRanges ranges_;
    __m512i flip_, low_[2], span_[2];
    __m512i lowRows_, highRows_, nibbleBits_;
  };
};

using LineBreakLanes = Lanes;
using SpaceRunLanes = Lanes;
using AsciiLanes = Lanes;
constexpr char kName[] = "avx512";
constexpr CpuFeatures kNeeds = CpuFeatures::kAvx512Bw | CpuFeatures::kAvx512Vbmi2 |
                               CpuFeatures::kAvx2 | CpuFeatures::kBmi1 | CpuFeatures::kPopcnt;

}  // namespace

using avx2::ScanUtf8;  // the 32-byte UTF-8 check

#include "core/KernelBody.inc"

}  // namespace slimora::detail::avx512
