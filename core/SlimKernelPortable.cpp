#include <bit>

#include "core/SlimChunks.h"
#include "core/SlimKernels.h"

namespace slimora::detail {
namespace {

class WordIsa {
 public:
  explicit WordIsa(const bool* leadMember) : lead_(leadMember) {}

  std::uint64_t Spaces(const unsigned char* chunk) const {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t mask = 0;
    for (int w = 0; w < 8; ++w) {
      std::uint64_t word;
      std::memcpy(&word, chunk + 8 * w, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      const std::uint64_t x = word ^ 0x2020202020202020u;
      const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);  // 0x80 per space
      // Gathers the eight top bits into one byte: byte j's lands on bit 56 + j.
      mask |= (((zero >> 7) * 0x0102040810204080u) >> 56) << (8 * w);
    }
    return mask;
  }

  std::uint64_t Leads(const unsigned char* chunk) const {
    std::uint64_t mask = 0;
    for (int j = 0; j < 64; ++j) mask |= std::uint64_t{lead_[chunk[j]]} << j;
    return mask;
  }

  static std::size_t Compact(const unsigned char* chunk, std::uint64_t keep, unsigned char* to) {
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

}  // namespace

std::size_t SlimPortable(const unsigned char* in, std::size_t n, std::size_t k,
                         unsigned char* out, const bool* leadMember, bool checkLead) {
  return SlimChunks<WordIsa>(in, n, k, out, leadMember, checkLead);
}

}  // namespace slimora::detail
