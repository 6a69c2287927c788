/*
 * Finds where UTF-16 text ends, recognises it by its first units, completes lone line breaks and
 * thins out runs of spaces. The functions share no state, and each steps through whole units from
 * offset 0. Normalizing runs one scan twice, first to count and then to write, so the size
 * reserved and the bytes written come from the same matches.
 */
#include "core/Utf16Text.h"

#include <algorithm>
#include <cstring>

#include "core/Failures.h"
#include "core/WrittenString.h"

namespace slimora::detail {
namespace {

constexpr unsigned kCrUnit = 0x0D;
constexpr unsigned kLfUnit = 0x0A;
constexpr unsigned kSpaceUnit = 0x20;

// How many ASCII units the undeclared rule needs at the start of a text.
constexpr std::size_t kNeededUnits = 16;

bool IsAsciiTextUnit(unsigned unit) {
  return unit == 0x09 || unit == kLfUnit || unit == kCrUnit || (unit >= 0x20 && unit < 0x7F);
}

// Calls `lone(at)` for the offset of every lone CR or LF unit.
template <class OnLone>
void ForEachLoneUtf16Break(const unsigned char* in, std::size_t n, ByteOrder order, OnLone&& lone) {
  for (std::size_t p = 0; p + 1 < n; p += 2) {
    const unsigned unit = Utf16UnitAt(in, p, order);
    // `p + 3 < n` makes sure that the next unit is whole. In CR CR LF the first CR is lone, and
    // the second pairs with the LF.
    if (unit == kCrUnit && p + 3 < n && Utf16UnitAt(in, p + 2, order) == kLfUnit) {
      p += 2;
    } else if (unit == kCrUnit || unit == kLfUnit) {
      lone(p);
    }
  }
}

}  // namespace

std::size_t Utf16TextEnd(std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t p = 0; p + 1 < bytes.size(); p += 2) {
    // Zero in both bytes reads the same in either order, so none is asked for; 41 00 does not end
    // the text.
    if ((in[p] | in[p + 1]) == 0) return p;
  }
  return bytes.size();
}

std::optional<TextEncoding> UndeclaredUtf16(std::string_view bytes) {
  // 32 bytes, which also keeps the reads below in range.
  if (bytes.size() < 2 * kNeededUnits) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  // At most one order can match: 0x0041 read the other way is 0x4100, which is no ASCII unit.
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    std::size_t units = 0;
    while (units < kNeededUnits && IsAsciiTextUnit(Utf16UnitAt(in, 2 * units, order))) ++units;
    if (units == kNeededUnits) {
      return order == ByteOrder::kLittle ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
    }
  }
  return std::nullopt;
}

std::string NormalizeUtf16LineBreaks(std::string text, ByteOrder order) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t lone = 0;
  ForEachLoneUtf16Break(in, text.size(), order, [&](std::size_t) { ++lone; });
  if (lone == 0) return text;
  return GuardMemory([&] {
    // Each lone unit of two bytes becomes four: 10 bytes with 3 lone breaks need 16.
    const std::size_t size = text.size() + 2 * lone;
    return WrittenString(size, [&](char* to) noexcept {
      const unsigned char crLf[2][4] = {{0x0D, 0, 0x0A, 0}, {0, 0x0D, 0, 0x0A}};
      const unsigned char* pair = crLf[order == ByteOrder::kLittle ? 0 : 1];
      std::size_t copied = 0;
      ForEachLoneUtf16Break(in, text.size(), order, [&](std::size_t at) {
        std::memcpy(to, in + copied, at - copied);
        to += at - copied;
        std::memcpy(to, pair, 4);
        to += 4;
        // Steps over the lone unit, which the pair has replaced.
        copied = at + 2;
      });
      std::memcpy(to, in + copied, text.size() - copied);
      return size;
    });
  });
}

std::size_t SlimUtf16(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                      ByteOrder order) {
  std::size_t o = 0;
  std::size_t p = 0;
  while (p + 1 < n) {
    if (Utf16UnitAt(in, p, order) != kSpaceUnit) {
      out[o] = in[p], out[o + 1] = in[p + 1];
      o += 2, p += 2;
      continue;
    }
    // A run of space units: matches left to right delete all but the
    // remainder of its length by k.
    std::size_t run = 0;
    while (p + 1 < n && Utf16UnitAt(in, p, order) == kSpaceUnit) p += 2, ++run;
    // With `k` 3, a run of 7 leaves 1 space and a run of 6 none; `k` must not be 0. Writing never
    // overtakes reading, which lets `out` be `in`.
    for (std::size_t kept = run % k; kept > 0; --kept) {
      out[o] = order == ByteOrder::kLittle ? kSpaceUnit : 0;
      out[o + 1] = order == ByteOrder::kLittle ? 0 : kSpaceUnit;
      o += 2;
    }
  }
  if (p < n) out[o++] = in[p];  // an odd trailing byte
  return o;
}

}  // namespace slimora::detail
