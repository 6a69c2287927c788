// The scanning loops behind NormalizeLineBreaks, written once over a lane type
// (see core/ByteLanes.h): every target's kernel is this code. Only the core
// and its tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/ByteLanes.h"

namespace slimora::detail {

constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// What the line-break scans know of the lead bytes (LineBreakLeadsOf makes
// it). `member` has 256 entries and marks neither CR nor LF.
struct LineBreakLeads {
  const bool* member;
  bool any;       // there are lead bytes at all
  bool highOnly;  // every lead byte is 0x80 or above
};

// What the counting pass tells the copying pass.
struct LoneBreaks {
  std::size_t count;  // the lone CRs and LFs
  bool onlyLfs;       // the text has no CR, and every LF is a lone one
};

// The lone CRs and LFs under the line-break units: a lead byte takes the next
// byte with it, CR LF is one break.
template <class Lanes>
class LineBreakScan {
 public:
  static LoneBreaks CountLone(const unsigned char* in, std::size_t n, const LineBreakLeads& leads) {
    LoneBreaks lone{0, true};
    Chunks chunks(in, leads);
    // Runs of chunks, each either tallied or taken chunk by chunk. In a plain
    // run, one without CRs and without LFs after bytes that may be lead
    // bytes, every LF is a lone break; a tally counts the LFs and says
    // whether the run was plain, and one that was not is taken again chunk
    // by chunk. A run is tallied only after a plain one: so texts with CRs,
    // or with LFs after double-byte characters, are not read twice over, and
    // no CR right before a tallied run can pair with an LF at its start.
    constexpr std::size_t kRun = kTallyChunks * 64;
    const bool tallies = !leads.any || leads.highOnly;
    bool plainBefore = false;
    std::size_t i = 0;
    while (i + 65 <= n) {
      if (plainBefore && i + kRun <= n) {
        const RunTally run = Tally<kLf, kCr>(in + i, kTallyChunks, leads.any);
        if (run.plain) {
          lone.count += run.counted;
          i += kRun;
          chunks.Restart(i);
          continue;
        }
      }
      bool plain = true;
      for (const std::size_t end = i + kRun; i + 65 <= n && i < end; i += 64) {
        const ChunkBreaks breaks = chunks.Next(i);
        lone.count += Lanes::BitCount(breaks.lone);
        plain = plain && breaks.plain;
      }
      lone.onlyLfs = lone.onlyLfs && plain;
      plainBefore = tallies && plain;
    }
    for (; i < n; ++i) {
      if (!IsBreak(in[i])) continue;
      const bool single = IsLone(in, n, i, leads);
      lone.count += single ? 1 : 0;
      lone.onlyLfs = lone.onlyLfs && single && in[i] == kLf;
    }
    return lone;
  }

  // Writes in[0, n) to `out` with every lone CR and LF made CR LF: exactly
  // n + lone.count bytes, nothing after them. `lone` is what CountLone said.
  static void WriteNormalized(const unsigned char* in, std::size_t n, const LineBreakLeads& leads,
                              const LoneBreaks& lone, unsigned char* out) {
    std::size_t i = 0;
    if (lone.onlyLfs) {
      WriteChunks(in, n, i, out, [&](std::size_t at) { return Bits64<Lanes, kLf>(in + at); });
    } else {
      Chunks chunks(in, leads);
      WriteChunks(in, n, i, out, [&](std::size_t at) { return chunks.Next(at).lone; });
    }
    for (; i < n; ++i) {
      if (IsLone(in, n, i, leads)) {
        *out++ = kCr;
        *out++ = kLf;
      } else {
        *out++ = in[i];
      }
    }
  }

 private:
  // What Tally finds in a run of chunks.
  struct RunTally {
    std::size_t counted;  // bytes equal to the counted byte
    bool plain;           // no byte equal to the unwanted one, and no counted byte after a high one
  };

  // The most chunks one Tally takes: its byte counters must not wrap.
  static constexpr std::size_t kTallyChunks = 64;

  // Over `chunks` (at most kTallyChunks) chunks from p: the count of kCounted
  // bytes, and whether the run is plain; a counted byte after a high one (the
  // byte before p too) makes it not plain only with watchHigh. Reads p[-1].
  //
  // Counts in byte lanes, each taking at most two per chunk (one where a
  // register holds the whole chunk); the loads one byte back give the byte
  // before each.
  template <unsigned char kCounted, unsigned char kUnwanted>
  static RunTally Tally(const unsigned char* p, std::size_t chunks, bool watchHigh) noexcept {
    constexpr std::size_t kLoads = 64 / Lanes::kWidth;  // per chunk
    constexpr std::size_t kSums = kLoads > 1 ? kLoads / 2 : 1;
    using Vector = typename Lanes::Vector;
    Vector sums[kSums];
    for (Vector& sum : sums) sum = Lanes::Zero();
    Vector seen = Lanes::Zero();       // unwanted bytes
    Vector afterHigh = Lanes::Zero();  // counted bytes after high ones
    for (std::size_t c = 0; c < chunks; ++c) {
      for (std::size_t q = 0; q < kLoads; ++q) {
        const unsigned char* at = p + 64 * c + Lanes::kWidth * q;
        const Vector lanes = Lanes::Load(at);
        const Vector hits = Lanes::template Equal<kCounted>(lanes);
        sums[q % kSums] = Lanes::CountHits(sums[q % kSums], hits);
        seen = Lanes::Or(seen, Lanes::template Equal<kUnwanted>(lanes));
        afterHigh = Lanes::Or(afterHigh, Lanes::And(hits, Lanes::Load(at - 1)));
      }
    }
    std::uint64_t counted = 0;
    for (const Vector& sum : sums) counted += Lanes::SumBytes(sum);
    const Vector doubts = watchHigh ? Lanes::Or(seen, afterHigh) : seen;
    return {static_cast<std::size_t>(counted), Lanes::TopBits(doubts) == 0};
  }

  struct ChunkBreaks {
    std::uint64_t lone;  // the lone CRs and LFs
    bool plain;          // no CR, and no LF that may be a second byte
  };

  // The chunks of one text, one after the other, each with the byte after it
  // readable.
  class Chunks {
   public:
    Chunks(const unsigned char* in, const LineBreakLeads& leads) : in_(in), leads_(leads) {}

    ChunkBreaks Next(std::size_t i) {
      const PairMasks masks = Pair64<Lanes, kLf, kCr>(in_ + i);
      // Where no CR or LF follows a byte that may be a lead byte, none of them
      // is a second byte; the others are looked at one by one.
      std::uint64_t second = 0;
      std::uint64_t unsure = 0;
      if (leads_.any) {
        const std::uint64_t breaks = masks.first | masks.second;
        unsure = leads_.highOnly ? breaks & ((masks.high << 1) | highBefore_) : breaks;
        highBefore_ = masks.high >> 63;
        for (std::uint64_t bits = unsure; bits != 0; bits &= bits - 1) {
          if (IsSecondByte(in_, i + static_cast<std::size_t>(__builtin_ctzll(bits)), leads_)) {
            second |= bits & (0 - bits);
          }
        }
      }
      const std::uint64_t lf = masks.first & ~second;
      const std::uint64_t cr = masks.second & ~second;
      // An LF right after a CR is never a second byte: CR is no lead byte.
      const std::uint64_t lfAfter = in_[i + 64] == kLf ? 1 : 0;
      const std::uint64_t lone =
          (lf & ~((cr << 1) | crBefore_)) | (cr & ~((masks.first >> 1) | (lfAfter << 63)));
      crBefore_ = cr >> 63;
      return {lone, (masks.second | unsure) == 0};
    }

    // Goes on at chunk i, after a tallied run that was plain. Such a run
    // comes only after chunks that were plain too: no CR before it or in it,
    // so no CR before chunk i.
    void Restart(std::size_t i) { highBefore_ = in_[i - 1] >> 7; }

   private:
    const unsigned char* in_;
    LineBreakLeads leads_;
    std::uint64_t highBefore_ = 0;  // whether the byte before the chunk is 0x80 or above
    std::uint64_t crBefore_ = 0;    // whether it is a CR that is not a second byte
  };

  // The chunks from i on into `out`, as long as there is room to write them
  // the quick way; `loneOf(i)` gives the lone breaks of chunk i. Leaves i and
  // `out` where the rest goes.
  //
  // Without a branch for the usual zero or one lone break per half chunk:
  // each half is written whole, then, for each lone break, CR LF in its place
  // and the 32 input bytes after it, one byte further along each time. The
  // first of these is written whether or not the half has a lone break; a
  // half without one writes it at its end, into the output of what comes
  // next. Whatever lands past the half's own output is written over by the
  // next half, or by the exact loop at the end. So a chunk reads up to 97
  // bytes from its start and writes up to 98 bytes past the start of its
  // output plus its own lone breaks. The output is ahead of the input only by
  // the lone breaks before it: while 98 input bytes are left, both stay
  // inside their buffers, and what the last chunk writes past its output, at
  // most 34 bytes, is written again by the exact loop.
  template <class LoneOf>
  static void WriteChunks(const unsigned char* in, std::size_t n, std::size_t& i,
                          unsigned char*& out, LoneOf&& loneOf) {
    auto half = [&](const unsigned char* from, std::uint64_t lone) {
      Copy32<Lanes>(out, from);
      auto insert = [&](std::uint64_t at, std::uint64_t shift) {
        std::memcpy(out + at + shift, "\r\n", 2);
        Copy32<Lanes>(out + at + shift + 2, from + at + 1);
      };
      insert(static_cast<std::uint64_t>(__builtin_ctzll(lone | (std::uint64_t{1} << 32))), 0);
      std::uint64_t shift = 1;
      for (std::uint64_t rest = lone & (lone - 1); rest != 0; rest &= rest - 1, ++shift) {
        insert(static_cast<std::uint64_t>(__builtin_ctzll(rest)), shift);
      }
      out += 32 + Lanes::BitCount(lone);
    };
    for (; i + 98 <= n; i += 64) {
      const std::uint64_t lone = loneOf(i);
      half(in + i, lone & 0xFFFFFFFFu);
      half(in + i + 32, lone >> 32);
    }
  }

  static bool IsBreak(unsigned char byte) { return byte == kLf || byte == kCr; }

  // Whether the byte at `pos` is the second byte of a double-byte character:
  // the lead bytes right before it form an unbroken run of odd length.
  static bool IsSecondByte(const unsigned char* in, std::size_t pos, const LineBreakLeads& leads) {
    if (!leads.any || pos == 0 || !leads.member[in[pos - 1]]) return false;
    std::size_t run = 1;
    while (pos > run && leads.member[in[pos - run - 1]]) ++run;
    return run % 2 == 1;
  }

  // Whether the byte at `pos` is a lone CR or LF, from the bytes around it.
  static bool IsLone(const unsigned char* in, std::size_t n, std::size_t pos,
                     const LineBreakLeads& leads) {
    if (!IsBreak(in[pos]) || IsSecondByte(in, pos, leads)) return false;
    if (in[pos] == kLf) {
      return !(pos > 0 && in[pos - 1] == kCr && !IsSecondByte(in, pos - 1, leads));
    }
    return !(pos + 1 < n && in[pos + 1] == kLf);
  }
};

}  // namespace slimora::detail
