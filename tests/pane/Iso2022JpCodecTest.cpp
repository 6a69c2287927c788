// The pane's codec for ISO-2022-JP: what it shows against what browsers
// show, bytes back exactly, escape sequences where they belong, edits that
// change no character outside them, and what typing keeps.
#include <gtest/gtest.h>

#include <QString>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/Encoding.h"
#include "pane/PaneCodec.h"
#include "tests/Bytes.h"

namespace slimora {
namespace {

using pane::PaneCodec;
using testing::Hex;
using testing::ToHex;

const PaneCodec& Codec() { return PaneCodec::For(TextEncoding::Iso2022Jp); }

QString Cp(char32_t c) { return QString::fromUcs4(&c, 1); }
// The mark for one byte kept as it is, at the byte's offset from kSingleMarks.
QString Single(unsigned byte) { return Cp(PaneCodec::kSingleMarks + byte); }
// The mark for two bytes, the lead byte in the high half: F followed by a line feed is 0x460A.
QString Pair(unsigned pair) { return Cp(PaneCodec::kPairMarks + pair); }
// InKatakana and InJis share one range, the second 0x100 further on, so the same byte refused in
// either mode keeps track of which mode it was in.
QString InKatakana(unsigned byte) { return Cp(PaneCodec::kModeMarks + byte); }
QString InJis(unsigned byte) { return Cp(PaneCodec::kModeMarks + 0x100 + byte); }
// ESC is common to every sequence, so the mark holds only the two bytes after it: "(B" is offset
// 0x2842.
QString EscapeMark(const char* finalTwo) {
  return Cp(PaneCodec::kEscapeMarks +
            (static_cast<char32_t>(finalTwo[0]) << 8 | static_cast<unsigned char>(finalTwo[1])));
}

// The escape code points, by the sequence: where it stands, and after the
// character it introduces.
int KindOf(const char* finalTwo) {
  const char* const kinds[] = {"(B", "(J", "(I", "$@", "$B"};
  for (int kind = 0; kind < 5; ++kind) {
    if (std::string(kinds[kind]) == finalTwo) return kind;
  }
  ADD_FAILURE() << finalTwo;
  return 0;
}
QString Here(const char* finalTwo) { return Cp(0xE0020 + KindOf(finalTwo)); }
QString After(const char* finalTwo) { return Cp(0xE0030 + KindOf(finalTwo)); }

std::u32string CodePoints(const QString& text) { return text.toStdU32String(); }

// The index jis0208 of the Encoding Standard: code point by pointer.
const std::map<unsigned, char32_t>& Jis0208() {
  static const std::map<unsigned, char32_t> index = [] {
    std::map<unsigned, char32_t> read;
    std::ifstream file(std::string(SLIMORA_INDEX_DIR) + "/index-jis0208.txt");
    EXPECT_TRUE(file);
    std::string line;
    while (std::getline(file, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      unsigned pointer = 0;
      std::string codePoint;
      fields >> pointer >> codePoint;
      read[pointer] = static_cast<char32_t>(std::stoul(codePoint, nullptr, 16));
    }
    return read;
  }();
  return index;
}

// The Encoding Standard's ISO-2022-JP decoder, step by step as it is
// written, with U+FFFD for each error.
std::u32string BrowsersShow(std::string_view bytes) {
  enum class State { kAscii, kRoman, kKatakana, kLead, kTrail, kEscapeStart, kEscape };
  // output is the mode set by the last valid escape sequence, to which the decoder returns when a
  // sequence turns out to be none.
  State state = State::kAscii, output = State::kAscii;
  int lead = 0;
  // Set by a valid escape sequence and cleared by anything shown after it. A second sequence that
  // finds it still set had nothing between, and shows as an error while it still switches the
  // mode.
  bool outputFlag = false;
  std::u32string shown;
  std::size_t next = 0;
  std::vector<int> restored;  // read before the rest, last first
  // Bytes put back come before the rest of the input; -1 means the end, and is returned again on
  // every further call.
  auto read = [&]() -> int {
    if (!restored.empty()) {
      const int byte = restored.back();
      restored.pop_back();
      return byte;
    }
    return next < bytes.size() ? static_cast<unsigned char>(bytes[next++]) : -1;
  };
  for (;;) {
    const int byte = read();
    switch (state) {
      case State::kAscii:
      case State::kRoman:
        if (byte == 0x1B) {
          state = State::kEscapeStart;
        } else if (byte == -1) {
          return shown;
        } else if (byte <= 0x7F && byte != 0x0E && byte != 0x0F) {
          outputFlag = false;
          char32_t c = static_cast<char32_t>(byte);
          // Roman differs from ASCII in two places: 0x5C is the yen sign and 0x7E the overline.
          if (state == State::kRoman && byte == 0x5C) c = 0xA5;
          if (state == State::kRoman && byte == 0x7E) c = 0x203E;
          shown += c;
        } else {
          outputFlag = false;
          shown += U'\uFFFD';
        }
        break;
      case State::kKatakana:
        if (byte == 0x1B) {
          state = State::kEscapeStart;
        } else if (byte == -1) {
          return shown;
        } else {
          outputFlag = false;
          // The 63 katakana codes map in order: 0x31 gives U+FF71. Other bytes, 8-bit ones
          // included, are errors.
          shown += byte >= 0x21 && byte <= 0x5F ? 0xFF61 - 0x21 + byte : U'\uFFFD';
        }
        break;
      case State::kLead:
        if (byte == 0x1B) {
          state = State::kEscapeStart;
        } else if (byte == -1) {
          return shown;
        } else if (byte >= 0x21 && byte <= 0x7E) {
          outputFlag = false;
          lead = byte;
          state = State::kTrail;
        } else {
          outputFlag = false;
          shown += U'\uFFFD';
        }
        break;
      case State::kTrail:
        if (byte == 0x1B) {
          // The lead byte waiting for its partner is lost as one error, but the escape sequence
          // still takes effect.
          state = State::kEscapeStart;
          shown += U'\uFFFD';
        } else if (byte >= 0x21 && byte <= 0x7E) {
          state = State::kLead;
          // The pointer counts rows of 94 from 0x21: for 46 7C it is 37 * 94 + 91 = 3569, which is
          // 日.
          const auto found =
              Jis0208().find(static_cast<unsigned>((lead - 0x21) * 94 + byte - 0x21));
          shown += found == Jis0208().end() ? U'\uFFFD' : found->second;
        } else {
          // The end of the input comes here too: the lone lead byte shows as one error, and the
          // next read in the lead state ends the loop.
          state = State::kLead;
          shown += U'\uFFFD';
        }
        break;
      case State::kEscapeStart:
        if (byte == 0x24 || byte == 0x28) {
          lead = byte;
          state = State::kEscape;
          break;
        }
        // The byte after the ESC was no part of a sequence, so it is read again in the former
        // mode. Only the ESC itself becomes an error.
        if (byte != -1) restored.push_back(byte);
        outputFlag = false;
        state = output;
        shown += U'\uFFFD';
        break;
      case State::kEscape: {
        const int first = lead;
        lead = 0;
        std::optional<State> chosen;
        if (first == 0x28 && byte == 0x42) chosen = State::kAscii;
        if (first == 0x28 && byte == 0x4A) chosen = State::kRoman;
        if (first == 0x28 && byte == 0x49) chosen = State::kKatakana;
        if (first == 0x24 && (byte == 0x40 || byte == 0x42)) chosen = State::kLead;
        if (chosen) {
          state = output = *chosen;
          const bool wasSet = outputFlag;
          outputFlag = true;
          if (wasSet) shown += U'\uFFFD';
          break;
        }
        // Put back in reverse, since restored is read from its end: for ESC ( Z the "(" comes out
        // first and then the "Z", both as plain text in ASCII.
        if (byte != -1) restored.push_back(byte);
        restored.push_back(first);
        outputFlag = false;
        state = output;
        shown += U'\uFFFD';
        break;
      }
    }
  }
}

// What the pane shows, as the decoder above would give it: no escape code
// points, CR LF for a line break, the character a mark shows as, a control
// the pane keeps as a mark as itself, and U+FFFD for each other mark.
std::u32string PaneShows(const QString& text) {
  std::u32string shown;
  for (const char32_t c : CodePoints(text)) {
    if (Codec().IsEscape(c)) continue;
    if (c == U'\n') {
      shown += U"\r\n";
    } else if (!PaneCodec::IsMark(c)) {
      shown += c;
    } else if (const char32_t character = Codec().ShownCharacterOf(c)) {
      shown += character;
    } else if (c < PaneCodec::kSingleMarks + 0x80 && c != PaneCodec::kSingleMarks + 0x0E &&
               c != PaneCodec::kSingleMarks + 0x0F && c != PaneCodec::kSingleMarks + 0x1B) {
      shown += c - PaneCodec::kSingleMarks;
    } else {
      shown += U'\uFFFD';
    }
  }
  return shown;
}

// Random ISO-2022-JP-like bytes: escape sequences of every kind, their
// pieces, JIS X 0208 codes, line breaks, the bytes the modes refuse.
std::string RandomBytes(std::mt19937& random, int tokens) {
  static const std::vector<std::string> kTokens = {
      "\x1B(B", "\x1B(J", "\x1B(I", "\x1B$@", "\x1B$B", "\x1B(B", "\x1B$B", "\x1B", "(",  "$",
      "B",      "J",      "I",      "@",      "\r\n",   "\r",     "\n",     "\t",   " ",  "\x0E",
      "\x0F",   "\\",     "~",      "\x7F",   "\x01",   "4A",     "F|",     "-b",   "(B", "\"b"};
  std::string bytes;
  for (int i = 0; i < tokens; ++i) {
    switch (random() % 4) {
      case 0:
        bytes += static_cast<char>(0x21 + random() % 94);
        break;
      case 1:
        bytes += static_cast<char>(1 + random() % 255);
        break;
      default:
        bytes += kTokens[random() % kTokens.size()];
    }
  }
  return bytes;
}

TEST(Iso2022JpCodecTest, ShowsWhatBrowsersShowAndGivesTheBytesBack) {
  const char* const kModes[] = {"", "\x1B(B", "\x1B(J", "\x1B(I", "\x1B$@", "\x1B$B"};
  int checked = 0;
  // An ASSERT here leaves only the lambda, so the loops go on after a failure, and checked counts
  // the strings that passed both comparisons. The bytes are compared as hex to keep failures
  // readable.
  auto check = [&](const std::string& bytes) {
    const QString text = Codec().Decode(bytes);
    ASSERT_EQ(ToHex(Codec().Encode(text)), ToHex(bytes));
    ASSERT_EQ(PaneShows(text), BrowsersShow(bytes)) << ToHex(bytes);
    ++checked;
  };
  // Every one- and two-byte string in every mode.
  for (const char* mode : kModes) {
    // Values below 0x100 are one byte, the others two with the high one first: 0x0141 is 01 41.
    // Skipping a zero low byte keeps NUL out and leaves 255 + 255 * 255 = 65,280 strings for each
    // mode.
    for (unsigned value = 1; value < 0x10000; ++value) {
      if ((value & 0xFF) == 0) continue;
      const std::string tail = value < 0x100 ? std::string(1, static_cast<char>(value))
                                             : std::string{static_cast<char>(value >> 8),
                                                           static_cast<char>(value & 0xFF)};
      check(mode + tail);
    }
  }
  std::mt19937 random(2022);
  for (int round = 0; round < 4000; ++round)
    check(RandomBytes(random, 1 + static_cast<int>(random() % 40)));
  EXPECT_GT(checked, 0);
}

TEST(Iso2022JpCodecTest, NastyBytesShowAsMeantAndComeBackExactly) {
  struct Row {
    const char* why;
    std::string bytes;
    QString shown;
  };
  // In shown, After stands behind the character although its bytes come before it; Here is used
  // where a tab, a line break or the end follows. Escape errors are marks of their own in the
  // place of their bytes. Some literals are split so that a following letter such as A is not read
  // as part of the hex escape.
  const Row rows[] = {
      {"kanji between the usual escapes",
       "\x1B$B"
       "F|K\\\x1B(B"
       "a",
       u"日"_qs + After("$B") + u"本"_qs + u"a"_qs + After("(B")},
      {"ESC $ @ as well",
       "\x1B$@"
       "F|",
       u"日"_qs + After("$@")},
      {"a text that ends in JIS X 0208 mode",
       "a\x1B$B"
       "F|",
       u"a日"_qs + After("$B")},
      {"a redundant escape at the start",
       "\x1B(B"
       "ab",
       u"a"_qs + After("(B") + u"b"_qs},
      {"an escape before a line break stands where it is",
       "\x1B$B"
       "F|\x1B(B\r\nx",
       u"日"_qs + After("$B") + Here("(B") + u"\nx"_qs},
      {"and before a tab",
       "\x1B$B"
       "F|\x1B(B\tx",
       u"日"_qs + After("$B") + Here("(B") + u"\tx"_qs},
      {"and at the end", "a\x1B(J", u"a"_qs + Here("(J")},
      {"a line starting in JIS X 0208 mode",
       "\r\n\x1B$B"
       "F|",
       u"\n日"_qs + After("$B")},
      {"an escape right after an escape is an error that still switches",
       "\x1B(B\x1B$B"
       "F|",
       EscapeMark("$B") + After("(B") + u"日"_qs},
      {"three in a row", "\x1B$B\x1B(B\x1B(J\\",
       EscapeMark("(B") + After("$B") + EscapeMark("(J") + u"¥"_qs},
      {"Roman", "\x1B(J\\~a", u"¥"_qs + After("(J") + u"‾a"_qs},
      {"katakana, and what katakana mode refuses",
       "\x1B(I"
       "1 `",
       u"ｱ"_qs + After("(I") + InKatakana(0x20) + InKatakana(0x60)},
      {"a stray ESC, alone, at the end, and before what is no designation",
       "\x1B"
       "A\x1B(Z\x1B",
       Single(0x1B) + u"A"_qs + Single(0x1B) + u"(Z"_qs + Single(0x1B)},
      {"ESC and one byte at the end", "a\x1B(", u"a"_qs + Single(0x1B) + u"("_qs},
      {"SO, SI and 8-bit bytes", "\x0E\x0F\x80\xFF",
       Single(0x0E) + Single(0x0F) + Single(0x80) + Single(0xFF)},
      {"controls and a lone CR or LF read in ASCII", "\x01\r\x7F\n",
       Single(0x01) + Single(0x0D) + Single(0x7F) + Single(0x0A)},
      {"CR LF in JIS X 0208 mode is no line break", "\x1B$B\r\n",
       InJis(0x0D) + After("$B") + InJis(0x0A)},
      {"a lead byte with an out-of-range byte after it",
       "\x1B$B"
       "F\n",
       Pair(0x460A) + After("$B")},
      {"a pair that the index lacks",
       "\x1B$B"
       "(B",
       Pair(0x2842) + After("$B")},
      {"a lone lead byte at the end",
       "\x1B$B"
       "F",
       InJis(0x46) + After("$B")},
      {"a lead byte before an escape",
       "\x1B$B"
       "F\x1B(Ba",
       InJis(0x46) + After("$B") + u"a"_qs + After("(B")},
      {"8-bit bytes in JIS X 0208 mode", "\x1B$B\xA4\xA2",
       Single(0xA4) + After("$B") + Single(0xA2)},
      {"a duplicate code keeps its bytes: row 13's ≒", "\x1B$B-p\x1B(B",
       Pair(0x2D70) + After("$B") + Here("(B")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const QString shown = Codec().Decode(row.bytes);
    // Compared as code points, since the escape code points and marks cannot be told apart when
    // printed as text.
    EXPECT_EQ(CodePoints(shown), CodePoints(row.shown)) << shown.toStdString();
    EXPECT_EQ(ToHex(Codec().Encode(shown)), ToHex(row.bytes));
  }
  // The mark shows as ≒ but stands for the bytes 2D 70, while a plain ≒ is encoded as 22 62.
  // Without the mark the file's bytes would change on saving.
  EXPECT_EQ(Codec().ShownCharacterOf(PaneCodec::kPairMarks + 0x2D70), U'≒');
  EXPECT_EQ(PaneCodec::MarkBytes(EscapeMark("$B").toStdU32String()[0]), "\x1B$B");
}

// Decoded piece by piece, a text is the text decoded whole, whatever mode
// the bytes are in at the cuts.
TEST(Iso2022JpCodecTest, DecodingInPiecesGivesTheWholeText) {
  std::mt19937 random(50220);
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = RandomBytes(random, 1 + static_cast<int>(random() % 80));
    const std::size_t atLeast = 1 + random() % 20;
    QString pieces;
    // DecodeLines moves from to where the next piece starts. It must advance on every call, or
    // this loop would not end.
    for (std::size_t from = 0;;) {
      const std::size_t before = from;
      const QString piece = Codec().DecodeLines(bytes, from, atLeast);
      ASSERT_GT(from, before);
      pieces += piece;
      if (from == bytes.size()) break;
      // Every piece but the last ends in a line break, so no character or escape sequence is cut
      // in two.
      ASSERT_TRUE(piece.endsWith(u'\n')) << ToHex(bytes);
    }
    ASSERT_EQ(CodePoints(pieces), CodePoints(Codec().Decode(bytes))) << ToHex(bytes);
  }
}

// The text without its escape code points: what the user sees of it.
std::u32string Visible(const QString& text) {
  std::u32string visible;
  for (const char32_t c : CodePoints(text)) {
    // A carriage return and U+2028 count as line breaks here, so the comparison does not depend on
    // which of them stands for the break.
    if (!Codec().IsEscape(c)) visible += c == U'\r' || c == 0x2028 ? U'\n' : c;
  }
  return visible;
}

// Whether `decoded` is `edited`, but for escape errors right after an escape
// error: a character put after one, in a mode other than the one it chose,
// needs an escape sequence there, which can only be one more error.
bool SameButErrorsAfterErrors(const std::u32string& decoded, const std::u32string& edited) {
  std::size_t e = 0;
  for (std::size_t d = 0; d < decoded.size(); ++d) {
    if (e < edited.size() && decoded[d] == edited[e]) {
      ++e;
    } else if (!(d > 0 && PaneCodec::IsEscapeMark(decoded[d]) &&
                 PaneCodec::IsEscapeMark(decoded[d - 1]))) {
      return false;
    }
  }
  return e == edited.size();
}

// Edits of decoded texts: characters, line breaks and marks put in or taken
// out anywhere. Encoded, the edited text reads back as it shows: no character
// outside the edits changes, and a line break stays one.
TEST(Iso2022JpCodecTest, AnEditChangesNoCharacterOutsideIt) {
  std::mt19937 random(1993);
  // Characters for each mode, some of which, such as "(", "B" and "$", could complete an escape
  // sequence if they landed behind a stray ESC.
  std::vector<QString> pieces = {u"a"_qs, u"("_qs,  u"B"_qs,  u"$"_qs, u"@"_qs, u"\\"_qs,
                                 u"~"_qs, u"¥"_qs,  u"‾"_qs,  u"ｱ"_qs, u"ﾞ"_qs, u"日"_qs,
                                 u"≒"_qs, u"\n"_qs, u"\t"_qs, u" "_qs};
  // Marks and escape code points as decoding makes them.
  for (int i = 0; i < 200; ++i) {
    for (const char32_t c : CodePoints(Codec().Decode(RandomBytes(random, 6)))) {
      if (PaneCodec::IsMark(c) || Codec().IsEscape(c)) pieces.push_back(Cp(c));
    }
  }
  for (int round = 0; round < 6000; ++round) {
    const std::string bytes = RandomBytes(random, 1 + static_cast<int>(random() % 30));
    QString edited = Codec().Decode(bytes);
    for (int edit = 1 + static_cast<int>(random() % 3); edit > 0; --edit) {
      // A position between two code points.
      qsizetype at = static_cast<qsizetype>(random() % (edited.size() + 1));
      if (at < edited.size() && edited[at].isLowSurrogate()) --at;
      if (random() % 2 == 0) {
        edited.insert(at, pieces[random() % pieces.size()]);
      } else {
        qsizetype end = at;
        for (int n = 1 + static_cast<int>(random() % 3); n > 0 && end < edited.size(); --n) {
          // Steps over whole code points: escape code points take two UTF-16 units, and half of
          // one would be no valid text.
          end += edited[end].isHighSurrogate() && end + 1 < edited.size() ? 2 : 1;
        }
        edited.remove(at, end - at);
      }
    }
    const std::string encoded = Codec().Encode(edited);
    const QString decoded = Codec().Decode(encoded);
    const std::u32string visible = Visible(decoded), meant = Visible(edited);
    // A difference is accepted only in the one form the function above allows; equal texts skip
    // that check.
    if (visible != meant) {
      ASSERT_TRUE(SameButErrorsAfterErrors(visible, meant))
          << ToHex(bytes) << " edited to " << edited.toStdString() << " encoded as "
          << ToHex(encoded) << " reads as " << decoded.toStdString();
    }
    // What was encoded is then like any other file: decoding and encoding it again must not change
    // a byte.
    ASSERT_EQ(ToHex(Codec().Encode(decoded)), ToHex(encoded));
  }
}

TEST(Iso2022JpCodecTest, EditsGetTheEscapesTheyNeed) {
  struct Row {
    const char* why;
    QString text;
    const char* bytes;
  };
  // Six UTF-16 units: 日 (1), its escape (2), 本 (1) and the closing escape (2). So first(3) ends
  // after the first kanji and its escape, first(4) after 本, and sliced(4) is the closing escape
  // alone.
  const QString nihon = Codec().Decode(
      "\x1B$B"
      "F|K\\\x1B(B");
  // Sequences are written only where the mode must change. For "¥‾a\" Roman holds the first three,
  // "a" included, and only the backslash needs ASCII: 1B284A 5C 7E 61 1B2842 5C. Where plain bytes
  // would run together into something else, a redundant 1B2842 keeps them apart, as between a lone
  // CR and a lone LF. 😀 is two UTF-16 units but gives a single 3F.
  const Row rows[] = {
      {"a kanji typed into ASCII", u"a日b"_qs, "61 1B2442 467C 1B2842 62"},
      {"a text ending in a mode the encoder chose returns to ASCII", u"a日"_qs,
       "61 1B2442 467C 1B2842"},
      {"yen and overline go in Roman", u"¥‾a\\"_qs, "1B284A 5C 7E 61 1B2842 5C"},
      {"half-width katakana", u"ｱﾞ"_qs, "1B2849 315E 1B2842"},
      {"a line break in JIS X 0208 mode ends in ASCII", u"日\n本"_qs,
       "1B2442 467C 1B2842 0D0A 1B2442 4B5C 1B2842"},
      {"ASCII typed between two kanji", nihon.first(3) + u"a"_qs + nihon.sliced(3),
       "1B2442 467C 1B2842 61 1B2442 4B5C 1B2842"},
      {"a kanji typed after a run keeps it", nihon.first(4) + u"語"_qs + nihon.sliced(4),
       "1B2442 467C 4B5C 386C 1B2842"},
      {"the first kanji deleted: its escape goes to the next", nihon.sliced(3),
       "1B2442 4B5C 1B2842"},
      {"the last kanji deleted", nihon.first(3) + nihon.sliced(4), "1B2442 467C 1B2842"},
      {"an escape left with nothing its mode holds goes",
       u"a"_qs + After("$B") + u"b"_qs + After("(B"), "61 1B2842 62"},
      {"a lone lead byte before a kanji stays one", InJis(0x46) + u"日"_qs,
       "1B2442 46 1B2442 467C 1B2842"},
      {"a stray ESC before what would make a designation", Single(0x1B) + u"(B"_qs,
       "1B 1B2842 2842"},
      {"a lone CR and a lone LF stay apart", Single(0x0D) + Single(0x0A), "0D 1B2842 0A"},
      {"an escape right after an escape error is left out where the error's mode will do",
       EscapeMark("$B") + After("(B") + Here("$@") + u"日"_qs, "1B2842 1B2442 467C"},
      {"an escape error with no escape before it gets one", EscapeMark("$B") + u"日"_qs,
       "1B2842 1B2442 467C"},
      {"a character no mode holds", u"€😀"_qs, "3F 3F"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The expected hex goes through Hex and ToHex as well, so its grouping into sequences does not
    // matter.
    EXPECT_EQ(ToHex(Codec().Encode(row.text)), ToHex(Hex(row.bytes)));
  }
}

TEST(Iso2022JpCodecTest, TypedTextKeepsWhatTheEncodingHolds) {
  // Besides characters, this holds what only decoding may produce: two escape code points, a mark
  // and an escape error, then a NUL.
  const QString outside = u"a¥‾ｱ日≒〜€\u00A0\t\r\n"_qs + Cp(0xE0020) + Cp(0xE0034) + Single(0x41) +
                          EscapeMark("(B") + QChar(u'\0');
  // ≒ typed takes its first code (row 2), not row 13's.
  const QString kept = Codec().Representable(outside);
  // The wave dash 〜 becomes ～, the euro sign and the no-break space become "?", and CR LF becomes
  // one line break. The last five "?" replace the two escape code points, the two marks and the
  // NUL, so typed or pasted text cannot bring in bytes of its own.
  EXPECT_EQ(kept, u"a¥‾ｱ日≒～??\t\n?????"_qs);
  EXPECT_EQ(ToHex(Codec().Encode(u"≒"_qs)), "1B 24 42 22 62 1B 28 42");
  // The escape code points are the bytes' own: copied out, they are gone.
  const QString nihon = Codec().Decode(
      "\x1B$B"
      "F|K\\\x1B(B");
  EXPECT_EQ(Codec().PlainText(nihon), u"日本"_qs);
  // Escape code points mean something only to the ISO-2022-JP codec; the one for UTF-8 treats the
  // same value as an ordinary code point.
  EXPECT_FALSE(PaneCodec::For(TextEncoding::Utf8).IsEscape(0xE0030));
}

}  // namespace
}  // namespace slimora
