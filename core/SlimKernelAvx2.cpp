// Compiled with -mavx2 -mbmi -mpopcnt: nothing here may be reached unless
// HaveAvx2() said yes, and nothing here has external linkage but the entry.
#include <immintrin.h>

#include "core/SlimChunks.h"
#include "core/SlimKernels.h"

namespace slimora::detail {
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

class Avx2Isa {
 public:
  explicit Avx2Isa(const bool* leadMember) : shuffles_(CompactShuffles()) {
    const LeadNibbles tables = MakeLeadNibbles(leadMember);
    lowRows_ = Broadcast(tables.low);
    highRows_ = Broadcast(tables.high);
    nibbleBits_ = Broadcast(tables.bit);
  }

  [[gnu::always_inline]] std::uint64_t Spaces(const unsigned char* chunk) const {
    const __m256i space = _mm256_set1_epi8(' ');
    const auto low =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(Load(chunk), space)));
    const auto high = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(Load(chunk + 32), space)));
    return (std::uint64_t{high} << 32) | low;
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
  static __m256i Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static __m256i Broadcast(const unsigned char* row) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(row)));
  }

  [[gnu::always_inline]] std::uint32_t Leads32(const unsigned char* p) const {
    const __m256i block = Load(p);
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
  __m256i lowRows_, highRows_, nibbleBits_;
};

}  // namespace

std::size_t SlimAvx2(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                     const bool* leadMember, bool checkLead) {
  return SlimChunks<Avx2Isa>(in, n, k, out, leadMember, checkLead);
}

}  // namespace slimora::detail
