// The portable target: both scans over 64-bit words, for every machine.
#include <bit>
#include <cstring>

#include "core/ByteLanes.h"
#include "core/Kernels.h"
#include "core/SlimChunks.h"
#include "core/TextScan.h"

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

  class Slimming {
   public:
    explicit Slimming(const bool* leadMember) : lead_(leadMember) {}

    std::uint64_t Leads(const unsigned char* chunk) const {
      std::uint64_t mask = 0;
      for (int j = 0; j < 64; ++j) mask |= std::uint64_t{lead_[chunk[j]]} << j;
      return mask;
    }

    std::size_t Compact(const unsigned char* chunk, std::uint64_t keep, unsigned char* to) const {
      std::size_t count = 0;
      for (int g = 0; g < 8; ++g) {
        const unsigned bits = static_cast<unsigned>(keep >> (8 * g)) & 0xFF;
        if (bits == 0xFF) {
          std::memmove(to + count, chunk + 8 * g, 8);
          count += 8;
          continue;
        }
        for (unsigned rest = bits; rest != 0; rest &= rest - 1) {
          to[count++] = chunk[8 * g + __builtin_ctz(rest)];
        }
      }
      return count;
    }

   private:
    const bool* lead_;
  };
};

using Scan = LineBreakScan<Lanes>;

}  // namespace

std::size_t Slim(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                 const bool* leadMember, bool checkLead) {
  return SlimChunks<Lanes>(in, n, k, out, leadMember, checkLead);
}

LoneBreaks CountLone(const unsigned char* in, std::size_t n, const LineBreakLeads& leads) {
  return Scan::CountLone(in, n, leads);
}

void WriteNormalized(const unsigned char* in, std::size_t n, const LineBreakLeads& leads,
                     const LoneBreaks& lone, unsigned char* out) {
  Scan::WriteNormalized(in, n, leads, lone, out);
}

}  // namespace slimora::detail::portable
