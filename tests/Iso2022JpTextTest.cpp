/*
 * Checks line break normalising, the removal of space runs and the rule for cutting a text into
 * pieces, all on ISO-2022-JP bytes. Tables fix the single cases; random texts then test the
 * general promises. For those, Decoded turns bytes into the values a decoder shows, so that a text
 * before and after a step can be compared by what it shows rather than by its bytes. The tests of
 * cutting run the same steps on the whole text and on its pieces and expect equal bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/Iso2022Jp.h"
#include "core/Iso2022JpText.h"
#include "tests/Bytes.h"

namespace slimora {
namespace {

using iso2022jp::CutRule;
using iso2022jp::CutState;
using testing::ToHex;

constexpr auto kHarsh = SlimmingStrength::Harsh;
constexpr auto kNormal = SlimmingStrength::Normal;

const std::string kEsc = "\x1B";
// This and the sequences below are built from kEsc, so they must stay after it: objects at
// namespace scope in one file are initialised in the order of their definitions.
const std::string kAscii = kEsc + "(B";
const std::string kRoman = kEsc + "(J";
const std::string kKana = kEsc + "(I";
const std::string kJis = kEsc + "$B";
// Leads to the same mode as kJis but with other bytes, so a row that uses both shows which of the
// two sequences was kept.
const std::string kJisOld = kEsc + "$@";
const std::string kNichi = "\x46\x7C";  // 日 in JIS X 0208

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// What the decoder shows for the bytes, one value per character or error:
// a character by its code point (a pair by its bytes, which stand for
// themselves here), an error as U+FFFD. An escape sequence shows as nothing,
// or as an error; with `escapes`, each one also leaves a value of its own
// above the code points, so that what stands on each side of it shows.
std::vector<std::uint32_t> Decoded(const std::string& bytes, bool escapes = false) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  Iso2022JpReader reader;
  std::vector<std::uint32_t> shown;
  for (std::size_t p = 0; p < bytes.size();) {
    // Taken before Next, since the byte must be read in the mode that held before this unit. The
    // escape cases below ask the reader again, because they want the mode that the sequence has
    // chosen.
    const Iso2022JpMode mode = reader.Mode();
    const Iso2022JpUnit unit = reader.Next(data + p, bytes.size() - p);
    const unsigned char byte = data[p];
    switch (unit.kind) {
      case Iso2022JpUnit::Kind::kEscapeError:
        // An escape sequence in error shows U+FFFD and still changes the mode, so it goes on to
        // the plain case and leaves its marker as well when markers are asked for.
        shown.push_back(0xFFFD);
        [[fallthrough]];
      case Iso2022JpUnit::Kind::kEscape:
        // Code points end at 0x10FFFF, so no character can be taken for this marker; the mode
        // added to it tells the sequences apart by where they lead.
        if (escapes) shown.push_back(0x1000000 + static_cast<std::uint32_t>(reader.Mode()));
        break;
      case Iso2022JpUnit::Kind::kByte:
        if (mode == Iso2022JpMode::kKatakana) {
          // Maps 0x21 to U+FF61 and 0x5F to U+FF9F, the halfwidth katakana block. The reader gives
          // bytes outside that range as errors, so they don't get here.
          shown.push_back(0xFF61 - 0x21 + byte);
        } else if (mode == Iso2022JpMode::kRoman && (byte == 0x5C || byte == 0x7E)) {
          // Roman mode differs from ASCII in these two places: 0x5C shows as the yen sign and 0x7E
          // as the overline. A step that lost or moved a Roman escape sequence would show up here.
          shown.push_back(byte == 0x5C ? 0xA5 : 0x203E);
        } else {
          shown.push_back(byte);
        }
        break;
      case Iso2022JpUnit::Kind::kPair:
        // The pair 46 7C becomes 0x200467C, above both the code points and the escape markers, so
        // a pair can't equal anything else. Reading data[p + 1] is within bounds because the unit
        // has length 2.
        shown.push_back(0x2000000 + byte * 0x100U + data[p + 1]);
        break;
      case Iso2022JpUnit::Kind::kError:
        shown.push_back(0xFFFD);
        break;
    }
    p += unit.length;
  }
  return shown;
}

TEST(Iso2022JpLineBreaksTest, Table) {
  struct Row {
    const char* why;
    std::string text;
    std::string expected;
  };
  // What counts as a line break depends on the mode: 0x0A and 0x0D are breaks in ASCII and Roman,
  // but errors or trail bytes in a two-byte run and errors in katakana, where adding a byte would
  // change what the text shows. CR LF is one break only when the two bytes touch; with an escape
  // sequence between them each is completed on its own.
  const Row rows[] = {
      {"lone ones in ASCII", "a\nb\rc\r\nd\n\r", "a\r\nb\r\nc\r\nd\r\n\r\n"},
      {"in Roman mode", kRoman + "a\nb\r", kRoman + "a\r\nb\r\n"},
      {"CR and LF inside a two-byte run are errors or trails, then ASCII again",
       kJis + "\x30\r\n\x21" + kAscii + "\n", kJis + "\x30\r\n\x21" + kAscii + "\r\n"},
      {"CR LF where a lead byte is expected", kJis + "\r\n\n" + kAscii, kJis + "\r\n\n" + kAscii},
      {"a lead byte and CR at the end are one error", kJis + "\x30\r", kJis + "\x30\r"},
      {"in katakana mode they are errors", kKana + "\n\r" + kAscii, kKana + "\n\r" + kAscii},
      {"after a stray ESC, SO or SI", kEsc + "\n\x0E\r\x0F\n", kEsc + "\r\n\x0E\r\n\x0F\r\n"},
      {"an escape sequence between CR and LF: two lone ones", "a\r" + kRoman + "\nb",
       "a\r\n" + kRoman + "\r\nb"},
      {"the empty text", "", ""},
  };
  for (const Row& row : rows) {
    // Compared as hex, so that a failure shows control bytes and escapes that a terminal would
    // swallow.
    EXPECT_EQ(ToHex(iso2022jp::NormalizeLineBreaks(row.text)), ToHex(row.expected)) << row.why;
  }
  // A text without lone ones is handed back, not copied.
  std::string normal = kJis + kNichi + "\n" + kAscii + std::string(100, 'x') + "\r\n";
  // The LF here stands in JIS X 0208 mode and is no break, so this pass has nothing to change. The
  // hundred letters make the string too long for the buffer inside a std::string object, so moving
  // it keeps the address that the next check compares.
  normal = iso2022jp::NormalizeLineBreaks(std::move(normal));
  const char* buffer = normal.data();
  EXPECT_EQ(iso2022jp::NormalizeLineBreaks(std::move(normal)).data(), buffer);
}

TEST(Iso2022JpSpaceRunsTest, Table) {
  struct Row {
    const char* why;
    std::string text;
    SlimmingStrength strength;
    std::string expected;
  };
  const std::string nichi = kJis + kNichi + kAscii;
  // Harsh takes out spaces by twos and Normal by threes, and what doesn't fill a match stays: "b
  // c" keeps one space under Harsh. Two things limit this. Spaces stay where taking them would
  // join an ESC to the bytes after it into a new escape sequence, as in ESC, two spaces, "$B". And
  // where all spaces between two escape sequences go, the first sequence goes too, since the
  // second would otherwise follow it directly and show as an error.
  const Row rows[] = {
      {"pairs of spaces", "a  b   c    d", kHarsh, "ab cd"},
      {"triples of spaces", "a   b    c  d", kNormal, "ab c  d"},
      {"in Roman mode", kRoman + "a  b\\  ~", kHarsh, kRoman + "ab\\~"},
      {"0x20 in a two-byte run is a trail or an error", kJis + "\x21  \x21   " + kAscii, kHarsh,
       kJis + "\x21  \x21   " + kAscii},
      {"0x20 in katakana mode is an error", kKana + "\x21   \x21" + kAscii, kNormal,
       kKana + "\x21   \x21" + kAscii},
      {"spaces around escape sequences", "a  " + nichi + "  b", kHarsh, "a" + nichi + "b"},
      {"ESC  $B keeps its spaces", kEsc + "  $B", kHarsh, kEsc + "  $B"},
      {"ESC   $B keeps its spaces", kEsc + "   $B", kNormal, kEsc + "   $B"},
      {"ESC   $B: a match may start on the second space", kEsc + "   $B", kHarsh, kEsc + " $B"},
      {"ESC (  B keeps its spaces", kEsc + "(  B", kHarsh, kEsc + "(  B"},
      {"ESC $  @ keeps its spaces", kEsc + "$  @", kHarsh, kEsc + "$  @"},
      {"ESC (   B: from the second space on", kEsc + "(   B", kHarsh, kEsc + "( B"},
      {"ESC x  y: no escape sequence can come of it", kEsc + "x  y", kHarsh, kEsc + "xy"},
      {"a stray ESC in JIS X 0208 mode", kJis + kEsc + "  " + kAscii, kHarsh,
       kJis + kEsc + "  " + kAscii},
      {"SO and SI are errors, the spaces between them ASCII", "\x0E  \x0F", kHarsh, "\x0E\x0F"},
      {"runs at the start and the end", "  " + nichi + "   ", kHarsh, nichi + " "},
      {"the spaces between two escape sequences: the first goes",
       "a" + kRoman + "  " + kAscii + "b", kHarsh, "a" + kAscii + "b"},
      {"six spaces between two escape sequences", "a" + kRoman + Spaces(6) + kAscii + "b", kNormal,
       "a" + kAscii + "b"},
      {"a text that begins with the escape sequence that goes", kRoman + "  " + kJis + kNichi,
       kHarsh, kJis + kNichi},
      {"three escape sequences apart: the first two go",
       kJis + kNichi + kAscii + "  " + kRoman + "  " + kJisOld + kNichi, kHarsh,
       kJis + kNichi + kJisOld + kNichi},
      {"a space left between them keeps both", "a" + kRoman + "   " + kAscii + "b", kHarsh,
       "a" + kRoman + " " + kAscii + "b"},
      {"escape sequences next to each other already stay", kRoman + kAscii + "  a", kHarsh,
       kRoman + kAscii + "a"},
      // ESC ( J was an error after ESC $ B; without it, ESC ( B is.
      {"the one that goes was an error: the next one is now", kJis + kRoman + "  " + kAscii + "a",
       kHarsh, kJis + kAscii + "a"},
      {"the empty text", "", kHarsh, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string slimmed = iso2022jp::RemoveSpaceRuns(row.text, row.strength);
    EXPECT_EQ(ToHex(slimmed), ToHex(row.expected));
    std::string inPlace = row.text;
    // The variant that works in place must give the same bytes as the one that returns a new
    // string.
    iso2022jp::RemoveSpaceRunsInPlace(inPlace, row.strength);
    EXPECT_EQ(ToHex(inPlace), ToHex(row.expected));
  }
}

// Bytes built from pieces that meet in every way: escape sequences, their
// parts alone, spaces, line breaks, pair bytes, SO, 8-bit bytes.
std::string RandomIso2022Jp(std::mt19937& random, std::size_t parts) {
  // The space is listed five times among 23 entries, so that runs long enough to be removed come
  // up often, also next to escape sequences and their parts.
  static const std::string kParts[] = {kAscii, kRoman, kKana,  kJis,   kJisOld, kEsc,   "$",   "(",
                                       "B",    " ",    " ",    " ",    " ",     " ",    "\r",  "\n",
                                       "\r\n", "a",    "\x21", "\x30", "\\",    "\x0E", "\x80"};
  // The distribution includes both of its bounds, hence the size less one.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kParts) - 1);
  std::string text;
  for (std::size_t i = 0; i < parts; ++i) text += kParts[pick(random)];
  return text;
}

// Whether `slimmed` shows what `text` shows, less some of its spaces.
bool ShowsTheSameLessSpaces(const std::string& text, const std::string& slimmed) {
  // Decoded without markers, because slimming may drop an escape sequence that no longer has any
  // text to itself.
  const std::vector<std::uint32_t> before = Decoded(text);
  const std::vector<std::uint32_t> after = Decoded(slimmed);
  std::size_t j = 0;
  for (const std::uint32_t shown : before) {
    // Walks both lists at once: equal values advance both, a space without a partner is skipped,
    // and anything else missing is a failure. For "a  b" against "ab", "a" matches, two spaces are
    // skipped and "b" matches.
    if (j < after.size() && after[j] == shown) {
      ++j;
    } else if (shown != ' ') {
      return false;
    }
  }
  // Values left over in the slimmed text would be something the original didn't show.
  return j == after.size();
}

// What `text` shows with every lone CR and LF shown as CR LF.
std::vector<std::uint32_t> WithLoneBreaksDoubled(const std::string& text) {
  // The markers keep CR, escape sequence, LF from looking like CR LF: the two breaks are not
  // neighbours in the list and are doubled one by one. CR and LF bytes read as errors or trails
  // have other values here and are left alone.
  const std::vector<std::uint32_t> shown = Decoded(text, true);
  std::vector<std::uint32_t> doubled;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') {
      doubled.insert(doubled.end(), {'\r', '\n'});
      // Passes over the LF of the pair just written, which would otherwise be doubled as a lone
      // one.
      ++i;
    } else if (shown[i] == '\r' || shown[i] == '\n') {
      doubled.insert(doubled.end(), {'\r', '\n'});
    } else {
      doubled.push_back(shown[i]);
    }
  }
  return doubled;
}

// On any such bytes, slimming shows the same characters and errors less
// some spaces, leaves nothing for a second pass, and normalising shows the
// same with each lone break doubled, in the same places between escape
// sequences.
TEST(Iso2022JpTextTest, ShowsWhatTheTextShowed) {
  // A fixed seed, so a failing text comes up again in the next run of the same program.
  std::mt19937 random(2022);
  for (int round = 0; round < 4000; ++round) {
    // From 0 to 39 parts, so every fortieth round tests the empty text.
    const std::string text = RandomIso2022Jp(random, static_cast<std::size_t>(round % 40));
    for (const auto strength : {kHarsh, kNormal}) {
      const std::string slimmed = iso2022jp::RemoveSpaceRuns(text, strength);
      ASSERT_TRUE(ShowsTheSameLessSpaces(text, slimmed)) << ToHex(text) << " -> " << ToHex(slimmed);
      // Slimming a slimmed text must change nothing, so a removal may not leave behind a new run
      // or a new pair of adjacent escape sequences to clean up.
      ASSERT_EQ(ToHex(iso2022jp::RemoveSpaceRuns(slimmed, strength)), ToHex(slimmed))
          << ToHex(text);
    }
    const std::string normalized = iso2022jp::NormalizeLineBreaks(text);
    ASSERT_EQ(Decoded(normalized, true), WithLoneBreaksDoubled(text)) << ToHex(text);
    ASSERT_EQ(iso2022jp::NormalizeLineBreaks(normalized), normalized) << ToHex(text);
  }
}

// Runs the rule over the bytes from the state of a text's start. All that is remembered lies in
// the CutState; the rule itself is const and can be shared.
CutState StateAfter(const std::string& bytes) {
  const CutRule rule;
  CutState state;
  for (const char c : bytes) rule.Step(state, static_cast<unsigned char>(c));
  return state;
}

TEST(Iso2022JpCutRuleTest, WherePiecesMayEnd) {
  struct Row {
    const char* why;
    std::string before;
    char next;
    bool cuts;
  };
  // A piece is slimmed as if it were a text of its own, so a cut may only fall where a fresh start
  // reads the rest alike and no match or CR LF spans it. Within a run of spaces that holds after
  // six, a multiple of both two and three, so that matches of either strength end there. Spaces
  // after an escape sequence aren't cut from a following space or ESC, since whether that sequence
  // goes depends on what comes after them.
  const Row rows[] = {
      {"between two ASCII characters", "ab", 'c', true},
      {"between CR and LF", "a\r", '\n', false},
      {"after CR LF", "a\r\n", 'b', true},
      {"inside a pair", kJis + "\x46", '\x7C', false},
      {"in JIS X 0208 mode", kJis + kNichi, '\x21', false},
      {"in katakana mode", kKana + "\x21", 'a', false},
      {"in Roman mode, which reads as ASCII does", kRoman + "a", 'b', true},
      {"right after an escape sequence", "a" + kAscii, 'b', false},
      {"after an escape sequence and a character", kJis + kNichi + kAscii + "a", 'b', true},
      {"right after ESC", "a" + kEsc, 'a', false},
      {"after ESC $", "a" + kEsc + "$", 'a', false},
      {"after ESC (", "a" + kEsc + "(", ' ', false},
      {"two bytes after an ESC that no $ or ( follows", "a" + kEsc + "x", ' ', true},
      {"inside a run after two spaces", "a  ", ' ', false},
      {"inside a run after six spaces", "a" + Spaces(6), ' ', true},
      {"after the first space of ESC (   , which starts no match", kEsc + "( ", ' ', true},
      {"after a run", "a   ", 'b', true},
      {"among spaces after an escape sequence", kRoman + Spaces(6), ' ', false},
      {"before ESC after spaces after an escape sequence", kRoman + "  ", '\x1B', false},
      {"after spaces after an escape sequence, before a character", kRoman + "  ", 'b', true},
      {"before ESC after spaces after a character", "a  ", '\x1B', true},
  };
  const CutRule rule;
  for (const Row& row : rows) {
    EXPECT_EQ(rule.CutsBefore(StateAfter(row.before), static_cast<unsigned char>(row.next)),
              row.cuts)
        << row.why << ": " << ToHex(row.before) << " | " << ToHex(std::string(1, row.next));
  }
}

// The text's steps of a slimming, as the command line takes them for a file
// or a piece: normalised, slimmed, normalised again, unless line breaks are kept.
std::string Slimmed(std::string text, SlimmingStrength strength, bool keepLineBreaks) {
  // Normalising has to come before the removal: in CR, two spaces, LF each break is completed
  // first and two remain, whereas taking the spaces out first would join them into one CR LF.
  if (!keepLineBreaks) text = iso2022jp::NormalizeLineBreaks(std::move(text));
  iso2022jp::RemoveSpaceRunsInPlace(text, strength);
  if (!keepLineBreaks) text = iso2022jp::NormalizeLineBreaks(std::move(text));
  return text;
}

// The text cut into pieces of at least `pieceSize` bytes where the rule
// allows, each slimmed on its own; `cuts` counts the places cut.
std::string SlimmedInPieces(const std::string& text, SlimmingStrength strength, bool keepLineBreaks,
                            std::size_t pieceSize, std::size_t& cuts) {
  const CutRule rule;
  CutState state;
  std::string result;
  std::size_t start = 0;
  for (std::size_t p = 0; p < text.size(); ++p) {
    const auto byte = static_cast<unsigned char>(text[p]);
    // Asked before Step, so the state covers the bytes before p and not the byte at p, which would
    // open the next piece. The state runs on over a cut and is not reset. Since the size must be
    // reached first, even a piece size of 1 never gives an empty piece.
    if (p - start >= pieceSize && rule.CutsBefore(state, byte)) {
      result += Slimmed(text.substr(start, p - start), strength, keepLineBreaks);
      start = p;
      ++cuts;
    }
    rule.Step(state, byte);
  }
  // The last piece may be shorter than the size asked for, and is the whole text when no place to
  // cut was found.
  return result + Slimmed(text.substr(start), strength, keepLineBreaks);
}

TEST(Iso2022JpCutRuleTest, PiecesGiveTheWholeText) {
  std::mt19937 random(20221);
  std::size_t cuts = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string text = RandomIso2022Jp(random, 20 + static_cast<std::size_t>(round % 100));
    for (const auto strength : {kHarsh, kNormal}) {
      for (const bool keep : {false, true}) {
        const std::string whole = Slimmed(text, strength, keep);
        // The step is 1, 2 or 3 depending on the round, so the sizes tried are 1 to 24, the odd
        // ones up to 23, or 1, 4, 7 up to 22. The cuts add up over all of them.
        for (std::size_t pieceSize = 1; pieceSize <= 24; pieceSize += 1 + round % 3) {
          ASSERT_EQ(ToHex(SlimmedInPieces(text, strength, keep, pieceSize, cuts)), ToHex(whole))
              << ToHex(text) << " in pieces of " << pieceSize << (keep ? ", breaks kept" : "");
        }
      }
    }
  }
  // The rule does cut: the comparisons above are of pieces.
  EXPECT_GT(cuts, 0U);
}

}  // namespace
}  // namespace slimora
