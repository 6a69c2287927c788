// ISO-2022-JP's line breaks, space runs and piece cuts on any bytes: the
// slimming and the normalisation give the bytes of a plain model of their
// rules, written unit by unit over the reader's units; what the results
// show is what the text showed, less the deleted spaces and with each lone
// break doubled; a second pass changes nothing; and the text cut into
// pieces where the cut rule allows, each slimmed on its own, gives the bytes
// of the whole. The first byte of the input chooses the strength, whether
// line breaks are kept and the size of the pieces; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/Iso2022Jp.h"
#include "core/Iso2022JpText.h"

namespace {

using slimora::Iso2022JpMode;
using slimora::Iso2022JpReader;
using slimora::Iso2022JpUnit;
using slimora::SlimmingStrength;
using Kind = Iso2022JpUnit::Kind;
namespace iso2022jp = slimora::iso2022jp;

void Check(bool condition) {
  if (!condition) std::abort();
}

// One unit of the text, where it begins and the mode it is read in.
struct Unit {
  std::size_t at;
  Iso2022JpUnit unit;
  Iso2022JpMode mode;
  Iso2022JpMode chosen;  // the mode after it
};

std::vector<Unit> UnitsOf(const std::string& text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  Iso2022JpReader reader;
  std::vector<Unit> units;
  for (std::size_t p = 0; p < text.size();) {
    const Iso2022JpMode mode = reader.Mode();
    const Iso2022JpUnit unit = reader.Next(data + p, text.size() - p);
    units.push_back({p, unit, mode, reader.Mode()});
    p += unit.length;
  }
  return units;
}

unsigned char First(const std::string& text, const Unit& unit) {
  return static_cast<unsigned char>(text[unit.at]);
}

bool IsEscape(const Unit& unit) {
  return unit.unit.kind == Kind::kEscape || unit.unit.kind == Kind::kEscapeError;
}

bool IsByte(const std::string& text, const Unit& unit, unsigned char value) {
  return unit.unit.kind == Kind::kByte && First(text, unit) == value;
}

// What one unit shows: its character (a pair by its bytes), an error as
// U+FFFD; an escape sequence nothing or an error, and with `escapes` a
// value of its own as well.
void Show(const std::string& text, const Unit& unit, bool escapes,
          std::vector<std::uint32_t>& shown) {
  const unsigned char byte = First(text, unit);
  switch (unit.unit.kind) {
    case Kind::kEscapeError:
      shown.push_back(0xFFFD);
      [[fallthrough]];
    case Kind::kEscape:
      if (escapes) shown.push_back(0x1000000 + static_cast<std::uint32_t>(unit.chosen));
      break;
    case Kind::kByte:
      if (unit.mode == Iso2022JpMode::kKatakana) {
        shown.push_back(0xFF61 - 0x21 + byte);
      } else if (unit.mode == Iso2022JpMode::kRoman && (byte == 0x5C || byte == 0x7E)) {
        shown.push_back(byte == 0x5C ? 0xA5 : 0x203E);
      } else {
        shown.push_back(byte);
      }
      break;
    case Kind::kPair:
      shown.push_back(0x2000000 + byte * 0x100U + static_cast<unsigned char>(text[unit.at + 1]));
      break;
    case Kind::kError:
      shown.push_back(0xFFFD);
      break;
  }
}

std::vector<std::uint32_t> Shown(const std::string& text, bool escapes) {
  std::vector<std::uint32_t> shown;
  for (const Unit& unit : UnitsOf(text)) Show(text, unit, escapes, shown);
  return shown;
}

// The rules of the space-run removal, one unit at a time: a match is `k`
// space units in a row whose first is not reached by a stray ESC (the unit
// before it, or the two before it when the second is a $ or a (), taken
// left to right; then an escape sequence that only deleted spaces keep
// from the one written before it takes that one's place.
std::string ModelSlim(const std::string& text, std::size_t k, std::vector<bool>& deleted) {
  const std::vector<Unit> units = UnitsOf(text);
  auto space = [&](std::size_t i) { return i < units.size() && IsByte(text, units[i], ' '); };
  auto strayEsc = [&](std::size_t i) {
    return units[i].unit.kind == Kind::kError && First(text, units[i]) == 0x1B;
  };
  auto reached = [&](std::size_t i) {
    if (i >= 1 && strayEsc(i - 1)) return true;
    const unsigned char before = i >= 1 ? First(text, units[i - 1]) : 0;
    return i >= 2 && strayEsc(i - 2) && units[i - 1].unit.length == 1 &&
           (before == '$' || before == '(');
  };
  deleted.assign(units.size(), false);
  for (std::size_t i = 0; i < units.size();) {
    bool match = !reached(i);
    for (std::size_t j = i; j < i + k; ++j) match = match && space(j);
    if (!match) {
      ++i;
      continue;
    }
    for (std::size_t j = i; j < i + k; ++j) deleted[j] = true;
    i += k;
  }
  std::vector<std::size_t> kept;
  bool gap = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (deleted[i]) {
      gap = true;
      continue;
    }
    if (IsEscape(units[i]) && gap && !kept.empty() && IsEscape(units[kept.back()])) {
      kept.pop_back();
    }
    kept.push_back(i);
    gap = false;
  }
  std::string result;
  for (const std::size_t i : kept) result += text.substr(units[i].at, units[i].unit.length);
  return result;
}

// The line-break rule, one unit at a time, and what its result must show.
std::string ModelNormalize(const std::string& text, std::vector<std::uint32_t>& shown) {
  const std::vector<Unit> units = UnitsOf(text);
  std::string result;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const bool cr = IsByte(text, units[i], '\r');
    if (cr && i + 1 < units.size() && IsByte(text, units[i + 1], '\n')) {
      result += "\r\n";
      shown.insert(shown.end(), {'\r', '\n'});
      ++i;
    } else if (cr || IsByte(text, units[i], '\n')) {
      result += "\r\n";
      shown.insert(shown.end(), {'\r', '\n'});
    } else {
      result += text.substr(units[i].at, units[i].unit.length);
      Show(text, units[i], true, shown);
    }
  }
  return result;
}

// A text's slimming as the command line takes it, for the whole or a piece.
std::string Slimmed(std::string text, SlimmingStrength strength, bool keepLineBreaks) {
  if (!keepLineBreaks) text = iso2022jp::NormalizeLineBreaks(std::move(text));
  iso2022jp::RemoveSpaceRunsInPlace(text, strength);
  if (!keepLineBreaks) text = iso2022jp::NormalizeLineBreaks(std::move(text));
  return text;
}

std::string SlimmedInPieces(const std::string& text, SlimmingStrength strength, bool keepLineBreaks,
                            std::size_t pieceSize) {
  const iso2022jp::CutRule rule;
  iso2022jp::CutState state;
  std::string result;
  std::size_t start = 0;
  for (std::size_t p = 0; p < text.size(); ++p) {
    const auto byte = static_cast<unsigned char>(text[p]);
    if (p - start >= pieceSize && rule.CutsBefore(state, byte)) {
      result += Slimmed(text.substr(start, p - start), strength, keepLineBreaks);
      start = p;
    }
    rule.Step(state, byte);
  }
  return result + Slimmed(text.substr(start), strength, keepLineBreaks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const SlimmingStrength strength =
      data[0] % 2 == 0 ? SlimmingStrength::Harsh : SlimmingStrength::Normal;
  const bool keepLineBreaks = data[0] / 2 % 2 == 1;
  const std::size_t pieceSize = 1 + data[0] / 4;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<bool> deleted;
  const std::string slimmed = iso2022jp::RemoveSpaceRuns(text, strength);
  Check(slimmed == ModelSlim(text, slimora::SpacePattern(strength).size(), deleted));
  std::string inPlace = text;
  iso2022jp::RemoveSpaceRunsInPlace(inPlace, strength);
  Check(inPlace == slimmed);
  // It shows what the text showed, less the deleted spaces.
  std::vector<std::uint32_t> expected;
  const std::vector<Unit> units = UnitsOf(text);
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (!deleted[i]) Show(text, units[i], false, expected);
  }
  Check(Shown(slimmed, false) == expected);
  Check(iso2022jp::RemoveSpaceRuns(slimmed, strength) == slimmed);

  std::vector<std::uint32_t> doubled;
  const std::string normalized = iso2022jp::NormalizeLineBreaks(text);
  Check(normalized == ModelNormalize(text, doubled));
  Check(Shown(normalized, true) == doubled);
  Check(iso2022jp::NormalizeLineBreaks(normalized) == normalized);

  Check(SlimmedInPieces(text, strength, keepLineBreaks, pieceSize) ==
        Slimmed(text, strength, keepLineBreaks));
  return 0;
}
