#include "core/Iso2022JpText.h"

#include <cstring>

#include "core/Failures.h"
#include "core/WrittenString.h"

namespace slimora::iso2022jp {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kSpace = 0x20;

using Kind = Iso2022JpUnit::Kind;

bool IsEscape(Iso2022JpUnit unit) noexcept {
  return unit.kind == Kind::kEscape || unit.kind == Kind::kEscapeError;
}

// Whether the unit beginning with `first` is the byte `value` as a character
// of its own (of ASCII or Roman mode, for a space, CR or LF).
bool IsByte(Iso2022JpUnit unit, unsigned char first, unsigned char value) noexcept {
  return unit.kind == Kind::kByte && first == value;
}

// How far a stray ESC reaches past the unit beginning with `first`, given
// how far one reached past the units before: the reader looks at the two
// bytes after an ESC for a designation, and at the second only after a $ or
// a (. A space there may not start a match, or the bytes after the deleted
// spaces would take its place.
std::uint8_t EscapeReachAfter(std::uint8_t reach, Iso2022JpUnit unit,
                              unsigned char first) noexcept {
  if (unit.kind == Kind::kError && first == kEsc) return 1;
  if (reach == 1 && unit.length == 1 && (first == '$' || first == '(')) return 2;
  return 0;
}

// Calls `lone(pos)` for every lone CR or LF that is a line break. Only an
// escape sequence changes the mode, and every ESC begins a unit (a lead
// byte before one is an error of its own), so the text is taken stretch by
// stretch between ESCs: in ASCII and Roman mode each CR and LF of a stretch
// is a byte unit, in the other two none is. The reader reads the unit at
// each ESC for the mode it chooses (whether an escape sequence shows as an
// error does not matter here, and the reader is not told of the bytes
// between).
template <class OnLone>
void ForEachLoneBreak(const unsigned char* in, std::size_t n, OnLone&& lone) {
  Iso2022JpReader reader;
  for (std::size_t p = 0; p < n;) {
    const void* esc = std::memchr(in + p, kEsc, n - p);
    const std::size_t end =
        esc == nullptr ? n : static_cast<std::size_t>(static_cast<const unsigned char*>(esc) - in);
    const Iso2022JpMode mode = reader.Mode();
    if (mode == Iso2022JpMode::kAscii || mode == Iso2022JpMode::kRoman) {
      for (; p < end; ++p) {
        if (in[p] == kCr && p + 1 < end && in[p + 1] == kLf) {
          ++p;
        } else if (in[p] == kCr || in[p] == kLf) {
          lone(p);
        }
      }
    }
    p = end;
    if (p < n) p += reader.Next(in + p, n - p).length;
  }
}

// Whether the reader reads the first of the `count` held bytes as it would
// whatever bytes follow them: an ESC needs the two after it (or only one
// when that is no $ or (), a lead byte of JIS X 0208 mode the one after it.
bool Decided(const Iso2022JpReader& reader, const unsigned char* held, std::size_t count) noexcept {
  if (held[0] == kEsc) return count >= 3 || (count == 2 && held[1] != '$' && held[1] != '(');
  if (reader.Mode() == Iso2022JpMode::kJis0208 && held[0] >= 0x21 && held[0] <= 0x7E) {
    return count >= 2;
  }
  return true;
}

// What a cut after the unit beginning with `first` would have to respect.
void Apply(CutState& state, Iso2022JpUnit unit, unsigned char first) noexcept {
  const bool space = IsByte(unit, first, kSpace);
  if (space && state.inSpaces) {
    state.deletable = (state.deletable + 1) % 6;
  } else if (space) {
    // The first space of a run that a stray ESC reaches starts no match.
    state.deletable = state.escapeReach == 0 ? 1 : 0;
  }
  state.escapeReach = EscapeReachAfter(state.escapeReach, unit, first);
  state.inSpaces = space;
  state.afterCr = IsByte(unit, first, kCr);
  if (IsEscape(unit)) {
    state.spacesAfterEscape = true;
  } else if (!space) {
    state.spacesAfterEscape = false;
  }
}

}  // namespace

std::string NormalizeLineBreaks(std::string text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t lone = 0;
  ForEachLoneBreak(in, text.size(), [&](std::size_t) { ++lone; });
  if (lone == 0) return text;

  return GuardMemory([&] {
    const std::size_t size = text.size() + lone;
    return detail::WrittenString(size, [&](char* to) noexcept {
      std::size_t copied = 0;
      ForEachLoneBreak(in, text.size(), [&](std::size_t pos) {
        std::memcpy(to, text.data() + copied, pos - copied);
        to += pos - copied;
        *to++ = '\r';
        *to++ = '\n';
        copied = pos + 1;
      });
      std::memcpy(to, text.data() + copied, text.size() - copied);
      return size;
    });
  });
}

std::size_t RemoveSpaceRuns(const unsigned char* in, std::size_t n, std::size_t k,
                            unsigned char* out) noexcept {
  return RemoveSpaceRuns(in, n, k, out, {});
}

std::size_t RemoveSpaceRuns(const unsigned char* in, std::size_t n, std::size_t k,
                            unsigned char* out, const std::vector<KeptRange>& kept) noexcept {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  auto range = kept.begin();
  Iso2022JpReader reader;
  std::uint8_t reach = 0;
  std::size_t o = 0;
  // Where in `out` the last unit written begins, when it is an escape
  // sequence; and whether spaces were deleted after that unit.
  std::size_t escapeAt = kNone;
  bool deleted = false;
  for (std::size_t p = 0; p < n;) {
    const Iso2022JpUnit unit = reader.Next(in + p, n - p);
    while (range != kept.end() && range->end <= p) ++range;
    const bool inKept = range != kept.end() && range->begin <= p;
    if (!inKept && IsByte(unit, in[p], kSpace) && reach == 0 && n - p >= k &&
        std::memcmp(in + p, "   ", k) == 0 && (range == kept.end() || range->begin >= p + k)) {
      // The spaces after the first are read in its mode and leave the reader
      // as it did; nothing before them reaches past them.
      p += k;
      deleted = true;
      continue;
    }
    if (IsEscape(unit)) {
      // Only deleted spaces lay between this escape sequence and the last
      // one written: that one chose a mode for nothing, and goes.
      if (escapeAt != kNone && deleted) o = escapeAt;
      escapeAt = o;
    } else {
      escapeAt = kNone;
    }
    deleted = false;
    reach = EscapeReachAfter(reach, unit, in[p]);
    // Forward, so that `out` may be `in`: o never passes p.
    for (std::size_t j = 0; j < unit.length; ++j) out[o++] = in[p++];
  }
  return o;
}

std::string RemoveSpaceRuns(std::string_view text, SlimmingStrength strength) {
  const std::size_t k = SpacePattern(strength).size();
  return GuardMemory([&] {
    return detail::WrittenString(text.size(), [&](char* bytes) noexcept {
      return RemoveSpaceRuns(reinterpret_cast<const unsigned char*>(text.data()), text.size(), k,
                             reinterpret_cast<unsigned char*>(bytes));
    });
  });
}

void RemoveSpaceRunsInPlace(std::string& text, SlimmingStrength strength) {
  auto* bytes = reinterpret_cast<unsigned char*>(text.data());
  text.resize(RemoveSpaceRuns(bytes, text.size(), SpacePattern(strength).size(), bytes));
}

bool HasDesignations(const unsigned char* data, std::size_t size) noexcept {
  // Up to the first ESC the mode is ASCII, with no escape sequence before:
  // the reader may start there as at a text's start.
  const void* first = std::memchr(data, kEsc, size);
  if (first == nullptr) return false;
  Iso2022JpReader reader;
  for (auto p = static_cast<std::size_t>(static_cast<const unsigned char*>(first) - data);
       p < size;) {
    const Iso2022JpUnit unit = reader.Next(data + p, size - p);
    if (IsEscape(unit) && reader.Mode() != Iso2022JpMode::kAscii) return true;
    p += unit.length;
  }
  return false;
}

void CutRule::Step(CutState& state, unsigned char byte) const noexcept {
  unsigned char held[3] = {state.held[0], state.held[1]};
  std::size_t count = state.heldCount;
  held[count++] = byte;
  std::size_t start = 0;
  while (start < count && Decided(state.reader, held + start, count - start)) {
    const Iso2022JpUnit unit = state.reader.Next(held + start, count - start);
    Apply(state, unit, held[start]);
    start += unit.length;
  }
  // At most an ESC and a $ or (, or a lead byte, are left undecided.
  state.heldCount = static_cast<std::uint8_t>(count - start);
  for (std::size_t j = 0; j < state.heldCount; ++j) state.held[j] = held[start + j];
}

bool CutRule::CutsBefore(const CutState& state, unsigned char next) const noexcept {
  const Iso2022JpMode mode = state.reader.Mode();
  const bool readsAsStart = (mode == Iso2022JpMode::kAscii || mode == Iso2022JpMode::kRoman) &&
                            !state.reader.AfterEscape();
  return state.heldCount == 0 && state.escapeReach == 0 && readsAsStart &&
         !(state.afterCr && next == kLf) &&
         !(state.inSpaces && next == kSpace && state.deletable != 0) &&
         !(state.spacesAfterEscape && (next == kSpace || next == kEsc));
}

}  // namespace slimora::iso2022jp
