// The portable target: the scans over 64-bit words, for every machine; its
// UTF-8 check is core/Utf8Scan.cpp's.
#include <bit>
#include <cstring>

#include "core/AsciiRunScan.h"
#include "core/ByteLanes.h"
#include "core/Kernels.h"
#include "core/LineBreakScan.h"
#include "core/SpaceRunScan.h"

namespace slimora::detail::portable {
namespace {

// Eight bytes in a 64-bit word, the first of them lowest, compared lane by
// lane with carries that never cross a lane.
struct Lanes {
  using Vector = std::uint64_t;
  static constexpr std::size_t kWidth = 8;

  static constexpr std::uint64_t kOnes = 0x0101010101010101u;
  static constexpr std::uint64_t kTops = 0x8080808080808080u;

  [[gnu::always_inline]] static Vector Load(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }
  [[gnu::always_inline]] static void Store(unsigned char* p, Vector word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(p, &word, sizeof word);
  }
  // The top bit of each byte set exactly where the byte equals kByte: no
  // carry crosses a lane, so there are no false hits.
  template <unsigned char kByte>
  [[gnu::always_inline]] static Vector Equal(Vector word) {
    constexpr std::uint64_t kLow7 = ~kTops;
    const std::uint64_t x = word ^ (kOnes * kByte);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
  }
  [[gnu::always_inline]] static Vector Or(Vector a, Vector b) { return a | b; }
  [[gnu::always_inline]] static Vector And(Vector a, Vector b) { return a & b; }
  [[gnu::always_inline]] static Vector Zero() { return 0; }
  [[gnu::always_inline]] static Vector CountHits(Vector sums, Vector hits) {
    return sums + ((hits >> 7) & kOnes);
  }
  [[gnu::always_inline]] static std::uint64_t SumBytes(Vector sums) {
    const std::uint64_t pairs = (sums & 0x00FF00FF00FF00FFu) + ((sums >> 8) & 0x00FF00FF00FF00FFu);
    return (pairs * 0x0001000100010001u) >> 48;
  }
  // The top bits of the eight bytes, gathered in order into 8 bits: byte j's
  // bit, moved to bit 0 of its byte, lands on bit 56 + j of the product.
  [[gnu::always_inline]] static std::uint64_t TopBits(Vector word) {
    return (((word >> 7) & kOnes) * 0x0102040810204080u) >> 56;
  }
  [[gnu::always_inline]] static unsigned BitCount(std::uint64_t bits) {
    return PortableBitCount(bits);
  }

  // Below 0x80, a byte plus 0x60 reaches the top bit from 0x20 on, and one
  // plus 1 from 0x7F on, neither carrying into the next byte.
  [[gnu::always_inline]] static std::uint64_t PlainAsciiBits(Vector word) {
    const std::uint64_t low7 = word & ~kTops;
    const std::uint64_t printable = ~word & (low7 + kOnes * 0x60) & ~(low7 + kOnes) & kTops;
    return TopBits(printable | Equal<0x09>(word));
  }
  [[gnu::always_inline]] static void StoreWidened(char16_t* to, Vector word) {
    for (std::size_t j = 0; j < kWidth; ++j) to[j] = static_cast<char16_t>(word >> (8 * j) & 0xFF);
  }
  [[gnu::always_inline]] static Vector LoadNarrowed(const char16_t* from) {
    std::uint64_t word = 0;
    for (std::size_t j = 0; j < kWidth; ++j) {
      const std::uint64_t byte = from[j] > 0xFF ? 0xFF : from[j];
      word |= byte << (8 * j);
    }
    return word;
  }

  class Slimming {
   public:
    explicit Slimming(const bool* leadMember)
        : lead_(leadMember), ranges_(MakeLeadRanges(leadMember)) {}

    std::uint64_t Leads(const unsigned char* chunk) const {
      std::uint64_t mask = 0;
      if (ranges_.count != 0) {
        for (std::size_t w = 0; w < 8; ++w) {
          const std::uint64_t flipped = Load(chunk + 8 * w) ^ (kOnes * ranges_.flip);
          std::uint64_t hits = InRange(flipped, ranges_.low[0], ranges_.span[0]);
          if (ranges_.count == 2) hits |= InRange(flipped, ranges_.low[1], ranges_.span[1]);
          mask |= TopBits(hits) << (8 * w);
        }
        return mask;
      }
      // Any other set: looked up byte by byte.
      for (int j = 0; j < 64; ++j) mask |= std::uint64_t{lead_[chunk[j]]} << j;
      return mask;
    }

    // Every byte is stored, each at its place among the kept ones: a deleted
    // byte lands where the next kept one (or the next group) goes and is
    // written over. No branch on the bytes, which a text's runs of spaces
    // would mispredict. Each group is read whole before its stores, none of
    // which reaches past the byte read, so this may run in place.
    std::size_t Compact(const unsigned char* chunk, std::uint64_t keep, unsigned char* to) const {
      std::size_t count = 0;
      for (std::size_t g = 0; g < 8; ++g) {
        const unsigned bits = static_cast<unsigned>(keep >> (8 * g)) & 0xFF;
        const std::uint64_t word = Load(chunk + 8 * g);
        const std::uint64_t places = kKeptBefore.places[bits];
        unsigned char* group = to + count;
        for (std::size_t j = 0; j < 8; ++j) {
          group[(places >> (8 * j)) & 0xFF] = static_cast<unsigned char>(word >> (8 * j));
        }
        count += (places >> 56) + (bits >> 7);
      }
      return count;
    }

   private:
    // The top bit of each byte b set where (b - low) mod 256 <= span, byte by
    // byte without a borrow crossing bytes.
    static std::uint64_t InRange(std::uint64_t word, unsigned char low, unsigned char span) {
      const std::uint64_t subtrahend = kOnes * low;
      const std::uint64_t offset =
          ((word | kTops) - (subtrahend & ~kTops)) ^ ((word ^ ~subtrahend) & kTops);
      // offset >= span + 1 (at most 255, as the set never holds every byte):
      // the low seven bits compared first, then the top bit decides.
      const unsigned bound = span + 1u;
      const std::uint64_t lowAtLeast = (offset | kTops) - kOnes * (bound & 0x7F);
      const std::uint64_t atLeast = bound & 0x80 ? offset & lowAtLeast : offset | lowAtLeast;
      return ~atLeast & kTops;
    }

    // For each pattern of kept bytes in a group of 8: byte j holds how many
    // bytes before byte j are kept.
    struct KeptBefore {
      std::uint64_t places[256];
    };
    static constexpr KeptBefore kKeptBefore = [] {
      KeptBefore table{};
      for (unsigned bits = 0; bits < 256; ++bits) {
        unsigned count = 0;
        for (unsigned j = 0; j < 8; ++j) {
          table.places[bits] |= std::uint64_t{count} << (8 * j);
          count += (bits >> j) & 1;
        }
      }
      return table;
    }();

    const bool* lead_;
    const LeadRanges ranges_;
  };
};

using LineBreakLanes = Lanes;
using SpaceRunLanes = Lanes;
using AsciiLanes = Lanes;
constexpr char kName[] = "portable";
constexpr CpuFeatures kNeeds;

}  // namespace

#include "core/KernelBody.inc"

}  // namespace slimora::detail::portable
