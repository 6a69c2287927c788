// The space-run deletion, 64 bytes at a time, written once over a lane type
// (see core/ByteLanes.h). Included only by the targets' sources, each compiled
// for its own instruction set: everything here has internal linkage, so that
// no function compiled for one target can stand in for another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/ByteLanes.h"

namespace slimora::detail {
namespace {

constexpr std::uint64_t kEvenBits = 0x5555555555555555u;
constexpr std::uint64_t kOddBits = ~kEvenBits;
constexpr std::uint64_t kThirdBits = 0x9249249249249249u;  // bits 0, 3, 6, ..., 63

// The lead-byte table in the form that byte shuffles look up by nibble: for
// a byte's low nibble, the set of its high nibbles (mod 8) that make a lead
// byte, one table below 0x80 and one from there on; and each high nibble's bit.
struct LeadNibbles {
  alignas(16) unsigned char low[16];
  alignas(16) unsigned char high[16];
  alignas(16) unsigned char bit[16];
};

inline LeadNibbles MakeLeadNibbles(const bool* leadMember) {
  LeadNibbles tables{};
  for (int byte = 0; byte < 256; ++byte) {
    if (leadMember[byte])
      (byte < 0x80 ? tables.low : tables.high)[byte & 15] |= 1 << ((byte >> 4) & 7);
  }
  for (int nibble = 0; nibble < 16; ++nibble)
    tables.bit[nibble] = static_cast<unsigned char>(1 << (nibble & 7));
  return tables;
}

// The lead-byte set as at most two ranges of byte values, once some of each
// byte's top three bits are flipped: a byte b is a lead byte when
// ((b ^ flip) - low[r]) mod 256 <= span[r] for some r below count, so that
// wide compares find them without a lookup. Code page 932's two ranges are
// one with bit 5 flipped. count is 0 for an empty set and for a set that no
// flip makes two ranges or fewer.
struct LeadRanges {
  unsigned char flip;
  int count;
  unsigned char low[2];
  unsigned char span[2];
};

inline LeadRanges MakeLeadRanges(const bool* leadMember) {
  LeadRanges best{0, 0, {0, 0}, {0, 0}};
  for (int flip = 0; flip < 256; flip += 0x20) {
    LeadRanges ranges{static_cast<unsigned char>(flip), 0, {0, 0}, {0, 0}};
    bool tooMany = false;
    for (int value = 0; value < 256 && !tooMany; ++value) {
      const auto member = [&](int v) { return leadMember[v ^ flip]; };
      if (!member(value) || (value > 0 && member(value - 1))) continue;
      int last = value;
      while (last < 255 && member(last + 1)) ++last;
      if (ranges.count == 2) {
        tooMany = true;
      } else {
        ranges.low[ranges.count] = static_cast<unsigned char>(value);
        ranges.span[ranges.count] = static_cast<unsigned char>(last - value);
        ++ranges.count;
      }
    }
    if (tooMany || ranges.count == 0) continue;
    if (ranges.count == 1) return ranges;
    if (best.count == 0) best = ranges;
  }
  return best;
}

inline std::uint64_t LowBits(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Deletes every group of K spaces in a row, left to right. A run of n spaces
// keeps n mod K, or, when its first space is refused (it follows an odd run of
// lead bytes), keeps that space and (n - 1) mod K of the others. The lead-byte
// set must not hold the space; kCheckLead is false for an empty set, which
// leaves the lead-byte masks out altogether.
//
// Everything is bit arithmetic on the chunk's masks, without a branch on the
// text. Its one trick: adding the first bits of some runs to a mask of runs
// makes the carry ripple through exactly those runs, clearing them and setting
// the bit after each. That sorts runs by the class (position mod K) of their
// first bit, which gives every space its position in its run modulo K; a
// subtraction's borrow, rippling the same way, gives every run of lead bytes
// the parity of its length.
template <std::size_t K, bool kCheckLead, class Lanes>
class ChunkSlimmer {
  static_assert(K == 2 || K == 3);

 public:
  ChunkSlimmer(const bool* leadMember, unsigned char* out) : slimming_(leadMember), out_(out) {}

  std::size_t Run(const unsigned char* in, std::size_t n) {
    std::size_t i = 0;
    if (n >= 128) {
      // The masks of a chunk are made two chunks ahead of its compaction and
      // its deletions one chunk ahead, so that the three overlap; every chunk's
      // bytes are read before anything is written over them.
      Masks masks = Look(in);
      Masks next = Look(in + 64);
      std::uint64_t keep = ~Deletions(masks, next.spaces);
      for (; i + 192 <= n; i += 64) {
        const Masks after = Look(in + i + 128);
        const std::uint64_t nextKeep = ~Deletions(next, after.spaces);
        written_ += slimming_.Compact(in + i, keep, out_ + written_);
        next = after;
        keep = nextKeep;
      }
      written_ += slimming_.Compact(in + i, keep, out_ + written_);
      i += 64;
    }
    // The last bytes, fewer than 128, go through a padded copy; the padding is
    // no space and is never kept. Their output is made aside and copied, so
    // that nothing is written past the end of the text.
    unsigned char tail[192] = {};
    unsigned char made[64];
    const std::size_t rest = n - i;
    std::memcpy(tail, in + i, rest);
    for (std::size_t t = 0; t < rest; t += 64) {
      const std::uint64_t keep =
          ~Deletions(Look(tail + t), Bits64<Lanes, ' '>(tail + t + 64)) & LowBits(rest - t);
      const std::size_t count = slimming_.Compact(tail + t, keep, made);
      std::memcpy(out_ + written_, made, count);
      written_ += count;
    }
    return written_;
  }

 private:
  // A chunk's spaces and, where they count, its lead bytes.
  struct Masks {
    std::uint64_t spaces;
    std::uint64_t leads;
  };

  [[gnu::always_inline]] Masks Look(const unsigned char* chunk) const {
    return {Bits64<Lanes, ' '>(chunk), kCheckLead ? slimming_.Leads(chunk) : 0};
  }

  // The bytes of the chunk to delete, given its masks and the space mask of
  // the chunk after it (whose first two bits complete groups at the edge).
  [[gnu::always_inline]] std::uint64_t Deletions(Masks chunk, std::uint64_t next) {
    const std::uint64_t spaces = chunk.spaces;
    const std::uint64_t next1 = (spaces >> 1) | (next << 63);  // the byte after is a space
    // Only a space right after a lead byte can be refused (it is the first of
    // its run then), and it matters only for a run of two or more.
    const std::uint64_t refused = kCheckLead ? Refused(chunk.leads, spaces & next1) : 0;
    // A refused space is kept like any other byte; its run counts from the next.
    const std::uint64_t runs = spaces & ~refused;
    const std::uint64_t starts = runs & ~((runs << 1) | inRun_);
    inRun_ = runs >> 63;

    // A run going on from the chunk before counts as starting where its
    // length so far puts it, before bit 0; the carries in stand for its start.
    std::uint64_t deleted;
    if constexpr (K == 2) {
      const std::uint64_t oddStarts = (starts & kOddBits) | carryOdd_;
      const std::uint64_t oddStartRuns = runs & ~(runs + oddStarts);
      // Spaces at an odd distance from the start of their run.
      const std::uint64_t odd = (oddStartRuns & kEvenBits) | (runs & ~oddStartRuns & kOddBits);
      deleted = runs & (odd | next1);
      carryOdd_ = (runs & ~odd) >> 63;
    } else {
      const std::uint64_t next2 = (spaces >> 2) | (next << 62);  // two bytes on
      const std::uint64_t class0 = kThirdBits, class1 = kThirdBits << 1, class2 = kThirdBits << 2;
      // Within the runs, a bit of sum0 is clear exactly in runs that start at
      // class 0, one of sum1 in runs that start at class 1, and both are set
      // in runs that start at class 2.
      const std::uint64_t sum0 = runs + ((starts & class0) | carry0_);
      const std::uint64_t sum1 = runs + ((starts & class1) | carry1_);
      const std::uint64_t from2 = sum0 & sum1;
      // Spaces at a distance of 0 (mod 3) from the start of their run: the
      // start's class is the position's own; at a distance of 2, the class
      // after the position's. Each is compared as two bits, class 1 and 2.
      const std::uint64_t r0 = runs & ~((sum1 ^ ~class1) | (from2 ^ class2));
      const std::uint64_t r2 = runs & ~((from2 ^ class1) | (sum0 ^ ~class2));
      // A group is whole at distance 2, at 1 with one space after, at 0 with two.
      deleted = r2 | (runs & next1 & ~(r0 & ~next2));
      // A run through bit 63 at distance 2 starts, counted from the next
      // chunk, at -3 (class 0); at distance 1, at -2 (class 1).
      carry0_ = r2 >> 63;
      carry1_ = (runs & ~(r0 | r2)) >> 63;
    }
    return deleted;
  }

  // Of the given spaces, those that follow an unbroken run of lead bytes of
  // odd length (a run may begin in earlier chunks): those that are the second
  // byte of a double-byte character.
  [[gnu::always_inline]] std::uint64_t Refused(std::uint64_t leads, std::uint64_t spaces) {
    // A lead byte that is itself a second byte (at bit 0, after a character
    // begun in the chunk before) begins nothing.
    const std::uint64_t begins = leads & ~secondIn_;
    // Taking each run of them away from its shift by one byte, with every odd
    // bit set, borrows through the run from its start. With the odd bits
    // flipped back, what is left marks in each run the bytes that begin a
    // character (its first and every second one after it), and the byte after
    // the run when the run's length is odd.
    const std::uint64_t code = (((begins << 1) | kOddBits) - begins) ^ kOddBits;
    // The bytes after the marked beginnings: every second byte.
    const std::uint64_t second = code ^ (begins | secondIn_);
    // A character begun by the last byte ends in the next chunk.
    secondIn_ = (code & leads) >> 63;
    return spaces & second;
  }

  const typename Lanes::Slimming slimming_;
  unsigned char* out_;
  std::size_t written_ = 0;
  std::uint64_t inRun_ = 0;     // the byte before the chunk is an unrefused space
  std::uint64_t carryOdd_ = 0;  // Harsh: its run counts as starting at an odd position
  std::uint64_t carry0_ = 0;    // Normal: ... at a position of class 0 (mod 3)
  std::uint64_t carry1_ = 0;    // ... of class 1
  std::uint64_t secondIn_ = 0;  // the chunk's first byte is a second byte
};

template <class Lanes>
std::size_t DeleteSpaceRuns(const unsigned char* in, std::size_t n, std::size_t k,
                            unsigned char* out, const bool* leadMember, bool checkLead) {
  if (checkLead) {
    if (k == 2) return ChunkSlimmer<2, true, Lanes>(leadMember, out).Run(in, n);
    return ChunkSlimmer<3, true, Lanes>(leadMember, out).Run(in, n);
  }
  if (k == 2) return ChunkSlimmer<2, false, Lanes>(leadMember, out).Run(in, n);
  return ChunkSlimmer<3, false, Lanes>(leadMember, out).Run(in, n);
}

}  // namespace
}  // namespace slimora::detail
