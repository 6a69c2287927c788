// The core's rules for ISO-2022-JP text: line-break normalisation, space-run
// removal, detection by content, and where the command line's pieces may end.
// The byte encodings' forms of these rules (lead-byte sets, the kernels) do
// not apply: whether a 0x20, CR or LF byte is a space or a line break depends
// on the escape sequence before it, so each rule reads the text with the one
// reader of ISO-2022-JP (core/Iso2022Jp.h), in scalar code of its own.
//
// A space is a byte unit 0x20 and a line break a byte unit CR or LF, which
// the reader gives in ASCII and Roman mode only; in JIS X 0208 and katakana
// mode such bytes are errors or halves of a pair, which stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Iso2022Jp.h"
#include "core/KeptRanges.h"
#include "core/SpaceRuns.h"

namespace slimora::iso2022jp {

// Turns every lone CR and every lone LF that is a line break into CR LF; a
// CR or LF that is an error or half of a pair is left as it is. A text
// without lone ones comes back as it was given, uncopied. Everything else
// reads as before: the bytes added are characters of the mode they are in.
std::string NormalizeLineBreaks(std::string text);

// Deletes runs of `k` spaces (2 for Harsh, 3 for Normal) left to right.
// A match never starts where a stray ESC could reach it: right after an ESC,
// or right after ESC $ or ESC (, since the bytes after the deleted spaces
// could then make an escape sequence of what was none (ESC␣␣$B, ESC(␣␣B).
// A deletion that leaves two escape sequences next to each other, where
// spaces kept them apart, would make the second one an error: the first is
// dropped instead, since no character was read in its mode, and the second
// then reads as the first did (an error only where the first was one). So
// the result reads as the text did, less the deleted spaces. Returns the
// length of the result in `out`, which may be `in`.
std::size_t RemoveSpaceRuns(const unsigned char* in, std::size_t n, std::size_t k,
                            unsigned char* out) noexcept;

// The same, leaving the spaces inside the ranges (in order and apart) as
// they are; each unit goes through the same steps, so that outside them the
// deletion reads the text as the one above does.
std::size_t RemoveSpaceRuns(const unsigned char* in, std::size_t n, std::size_t k,
                            unsigned char* out, const std::vector<KeptRange>& kept) noexcept;

// The same on strings, by strength.
std::string RemoveSpaceRuns(std::string_view text, SlimmingStrength strength);
void RemoveSpaceRunsInPlace(std::string& text, SlimmingStrength strength);

// Whether the bytes hold an escape sequence into JIS X 0208 (ESC $ B,
// ESC $ @), Roman (ESC ( J) or katakana (ESC ( I): with no byte from 0x80
// on, such a text is ISO-2022-JP. ESC ( B alone chooses ASCII, which the
// text is in anyway, and tells nothing.
bool HasDesignations(const unsigned char* data, std::size_t size) noexcept;

// What the bytes before a place in the text tell about cutting there.
struct CutState {
  Iso2022JpReader reader;          // after the units read so far
  unsigned char held[2] = {};      // the bytes after them, of a unit the reader cannot tell yet
  std::uint8_t heldCount = 0;      // how many bytes are held
  std::uint8_t escapeReach = 0;    // a stray ESC reaches the next byte (1: the unit
                                   // before is the ESC, 2: the ESC and a $ or ()
  bool afterCr = false;            // the last unit is a CR line break
  bool inSpaces = false;           // the last unit is a space
  bool spacesAfterEscape = false;  // the units since the last escape sequence are spaces
  int deletable = 0;               // the spaces of the run a match may start on so far, modulo 6
};

// The places where a piece of an ISO-2022-JP text may end, so that the
// pieces, each slimmed and normalised as a text of its own, give the bytes
// of the whole text. A cut before `next` changes no result when:
// - the bytes before end in a whole unit that no stray ESC reaches past,
//   and the reader reads what follows as it would at a text's start: ASCII
//   or Roman mode (the two read the same bytes as the same units; only what
//   0x5C and 0x7E show differs, which no rule looks at), not right after an
//   escape sequence;
// - it is not between CR and LF;
// - it is not inside a run of spaces, or else after a multiple of six of
//   the spaces a match may start on (both strengths delete those whole);
// - it is not among spaces right after an escape sequence, nor before an
//   ESC right after such spaces: the whole text might drop that escape
//   sequence, which a piece ending there would keep.
// No byte alone resets the state (an escape sequence's mode lasts), so the
// pieces carry it from the start of the file.
class CutRule {
 public:
  using State = CutState;

  // The state after `byte`.
  void Step(CutState& state, unsigned char byte) const noexcept;

  // Whether the state after `byte` is that at the start of a text, whatever
  // came before it: never.
  bool Resets(unsigned char byte) const noexcept {
    static_cast<void>(byte);
    return false;
  }

  // Whether a piece may end where the bytes before leave `state` and `next` follows.
  bool CutsBefore(const CutState& state, unsigned char next) const noexcept;
};

}  // namespace slimora::iso2022jp
