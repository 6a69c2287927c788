/*
 * Checks how Iso2022JpReader splits ISO-2022-JP bytes into units and what state it holds
 * afterwards. The first table compares the whole run of units, written as a short string, and the
 * mode at the end; the second compares AfterEscape and AtStart once the bytes are used up. Both
 * start a fresh reader for each row, hand it the bytes still unread and move on by the length of
 * the unit it returns. The mode therefore carries from one unit to the next inside the reader
 * alone, and the units must be read in order.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Iso2022Jp.h"
#include "tests/Bytes.h"

namespace slimora {
namespace {

using testing::Hex;
using testing::ToHex;

// The units as "E3 B1 P2 X1": a letter for the kind (E escape sequence, e
// escape sequence shown as an error, B byte, P pair, X error) and the length.
std::string Units(const std::string& bytes, Iso2022JpMode* mode) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  Iso2022JpReader reader;
  std::string units;
  // The step is the unit's own length, added in the body, so the loop ends only because the reader
  // never returns a unit of length 0.
  for (std::size_t p = 0; p < bytes.size();) {
    // The reader gets the count of bytes left, which decides how a cut-off sequence reads: 1B 24
    // 42 is one escape of three bytes, but 1B 24 at the end is an error of one byte and then a
    // "$".
    const Iso2022JpUnit unit = reader.Next(data + p, bytes.size() - p);
    // Indexed by the value of the kind, so the letters must stand in the order of the enumerators:
    // escape, escape error, byte, pair, error. Reordering the enum still compiles but changes what
    // each row means.
    const char* letters = "EeBPX";
    if (!units.empty()) units += ' ';
    units += letters[static_cast<int>(unit.kind)];
    // One digit is enough for lengths up to 9; the longest unit in the rows is 3.
    units += static_cast<char>('0' + unit.length);
    p += unit.length;
  }
  *mode = reader.Mode();
  return units;
}

// Each row as the Encoding Standard's decoder reads it: which bytes make one
// character or one error, and which escape sequences show as an error.
TEST(Iso2022JpReaderTest, UnitsAsTheDecoderReadsThem) {
  constexpr auto kAscii = Iso2022JpMode::kAscii;
  constexpr auto kRoman = Iso2022JpMode::kRoman;
  constexpr auto kKatakana = Iso2022JpMode::kKatakana;
  constexpr auto kJis = Iso2022JpMode::kJis0208;
  struct Row {
    const char* why;
    const char* bytes;
    const char* units;
    Iso2022JpMode mode;  // after the last unit
  };
  // An error takes as few bytes as it can, and the rest is read again. In 1B 24 42 30 1B 28 42 41
  // the escape gives E3, the lead 30 before ESC gives X1, the ESC then starts a sequence of its
  // own, E3, and 41 is B1 in ASCII.
  const Row rows[] = {
      {"ASCII, controls and NUL included", "41 20 0D 0A 00 7F", "B1 B1 B1 B1 B1 B1", kAscii},
      {"SO, SI and 8-bit bytes are errors in ASCII", "0E 0F 80 FF", "X1 X1 X1 X1", kAscii},
      {"ESC $ B: pairs", "1B 24 42 30 21 46 7C", "E3 P2 P2", kJis},
      {"ESC $ @ reads as ESC $ B", "1B 24 40 30 21", "E3 P2", kJis},
      {"ESC ( B back to ASCII", "1B 24 42 30 21 1B 28 42 41", "E3 P2 E3 B1", kAscii},
      {"ESC ( J: Roman, every byte below 0x80 but SO and SI", "1B 28 4A 5C 7E 20 0E",
       "E3 B1 B1 B1 X1", kRoman},
      {"ESC ( I: katakana 0x21-0x5F only; space, CR and 0x60 are errors", "1B 28 49 21 5F 60 20 0D",
       "E3 B1 B1 X1 X1 X1", kKatakana},
      {"a lead byte takes any trail but ESC: space, CR, LF, 0x80",
       "1B 24 42 21 20 30 0D 31 0A 32 80", "E3 P2 P2 P2 P2", kJis},
      {"CR LF where a lead is expected are errors", "1B 24 42 0D 0A 20", "E3 X1 X1 X1", kJis},
      {"a lead byte outside 0x21-0x7E is an error", "1B 24 42 7F 80 21 21", "E3 X1 X1 P2", kJis},
      {"a lead byte at the end is an error", "1B 24 42 30", "E3 X1", kJis},
      {"a lead byte before ESC is an error, the escape still counts", "1B 24 42 30 1B 28 42 41",
       "E3 X1 E3 B1", kAscii},
      {"a lone ESC", "1B", "X1", kAscii},
      {"ESC $ at the end: the ESC is an error, the $ a character", "1B 24", "X1 B1", kAscii},
      {"ESC ( with no designation: the two bytes are read again", "1B 28 41 42", "X1 B1 B1 B1",
       kAscii},
      {"ESC $ A: no designation", "1B 24 41", "X1 B1 B1", kAscii},
      {"ESC ESC ( B: the first ESC alone is an error", "1B 1B 28 42", "X1 E3", kAscii},
      {"a stray ESC in JIS X 0208 mode, its bytes read again as a pair", "1B 24 42 1B 28 5A 30 21",
       "E3 X1 P2 P2", kJis},
      {"ESC $ at the end in JIS X 0208 mode: both errors", "1B 24 42 1B 24", "E3 X1 X1", kJis},
      {"an escape right after an escape is an error, and chooses its mode",
       "1B 28 42 1B 24 42 30 21", "E3 e3 P2", kJis},
      {"three escapes in a row", "1B 28 4A 1B 28 42 1B 28 49 21", "E3 e3 e3 B1", kKatakana},
      {"an escape at the start is no error", "1B 28 42", "E3", kAscii},
      {"a character between two escapes", "1B 28 4A 41 1B 28 42", "E3 B1 E3", kAscii},
      {"an error between two escapes", "1B 24 42 0A 1B 28 42", "E3 X1 E3", kAscii},
      {"a stray ESC between two escapes", "1B 28 4A 1B 1B 28 42", "E3 X1 E3", kAscii},
      {"a lead before ESC between two escapes", "1B 24 42 21 1B 28 42", "E3 X1 E3", kAscii},
  };
  for (const Row& row : rows) {
    Iso2022JpMode mode{};
    // Units fills in the mode while this line runs, so the check of the mode has to come after it.
    EXPECT_EQ(Units(Hex(row.bytes), &mode), row.units) << row.why << ": " << row.bytes;
    EXPECT_EQ(mode, row.mode) << row.why;
  }
}

// AtStart and AfterEscape after some bytes: the state a piece of text may
// begin in is that of a text's start.
TEST(Iso2022JpReaderTest, StateAfterUnits) {
  struct Row {
    const char* bytes;
    bool afterEscape;
    bool atStart;
  };
  // AtStart needs both ASCII mode and no escape sequence just before: 1B 28 42 fails the second,
  // 1B 28 4A 41 the first. In 1B 28 42 1B the last ESC is an error unit, which ends the state
  // after an escape and leaves the mode at ASCII, so the reader is at a start again.
  const Row rows[] = {
      {"", false, true},
      {"1B 28 42", true, false},
      {"1B 28 42 41", false, true},
      {"1B 24 42 30 21", false, false},
      {"1B 28 4A 41", false, false},
      {"1B 28 42 1B", false, true},
      {"1B 28 42 1B 28 42", true, false},
  };
  for (const Row& row : rows) {
    const std::string bytes = Hex(row.bytes);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    Iso2022JpReader reader;
    for (std::size_t p = 0; p < bytes.size();) p += reader.Next(data + p, bytes.size() - p).length;
    EXPECT_EQ(reader.AfterEscape(), row.afterEscape) << ToHex(bytes);
    EXPECT_EQ(reader.AtStart(), row.atStart) << ToHex(bytes);
  }
}

}  // namespace
}  // namespace slimora
