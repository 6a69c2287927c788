/*
 * Gives SlimChunks its 64-bit masks and compaction for chunks of 64 bytes, without
 * processor-specific instructions.
 */
#include "core/ByteLanes.h"
#include "core/SlimChunks.h"
#include "core/SlimKernels.h"

namespace slimora::detail {
namespace {

class WordIsa {
 public:
  explicit WordIsa(const bool* leadMember) : lead_(leadMember) {}

  std::uint64_t Spaces(const unsigned char* chunk) const { return WordLanes::Bits64<' '>(chunk); }

  std::uint64_t Leads(const unsigned char* chunk) const {
    std::uint64_t mask = 0;
    // Widened before the shift, as j reaches 63; bit j stands for chunk[j].
    for (int j = 0; j < 64; ++j) mask |= std::uint64_t{lead_[chunk[j]]} << j;
    return mask;
  }

  static std::size_t Compact(const unsigned char* chunk, std::uint64_t keep, unsigned char* to) {
    std::size_t count = 0;
    for (int g = 0; g < 8; ++g) {
      const unsigned bits = static_cast<unsigned>(keep >> (8 * g)) & 0xFF;
      if (bits == 0xFF) {
        // count never passes 8 * g, so compacting in place overwrites no unread byte, but the two
        // ranges may overlap.
        std::memmove(to + count, chunk + 8 * g, 8);
        count += 8;
        continue;
      }
      // Each turn clears the lowest set bit: 0b101 copies bytes 0 and 2, in order.
      for (unsigned rest = bits; rest != 0; rest &= rest - 1) {
        to[count++] = chunk[8 * g + __builtin_ctz(rest)];
      }
    }
    return count;
  }

 private:
  // Not owned; indexed by byte value, so it needs 256 entries.
  const bool* lead_;
};

}  // namespace

std::size_t SlimPortable(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                         const bool* leadMember, bool checkLead) {
  return SlimChunks<WordIsa>(in, n, k, out, leadMember, checkLead);
}

}  // namespace slimora::detail
