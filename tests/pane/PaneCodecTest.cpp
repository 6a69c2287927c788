// The pane's codec on its own: which bytes show as characters and which as
// marks, in each encoding, text decoded in pieces, and what the pane keeps of
// text from outside.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <span>
#include <sstream>
#include <string>

#include "core/Encoding.h"
#include "pane/PaneCodec.h"
#include "pane/PaneLayout.h"
#include "tests/Bytes.h"

namespace slimora {
namespace {

using pane::PaneCodec;
using testing::Hex;
using testing::ToHex;

QString Mark(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }
QString SingleMark(unsigned byte) { return Mark(PaneCodec::kSingleMarks + byte); }
QString PairMark(unsigned pair) { return Mark(PaneCodec::kPairMarks + pair); }

std::string NameOf(TextEncoding encoding) { return std::string(EncodingName(encoding)); }

// Whether the text holds a mark, as the pane looks for them when it is given
// a text: a character of the marks' planes.
bool HasMarks(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar unit) {
    return unit.isHighSurrogate() && QChar::surrogateToUcs4(unit, QChar(0xDC00)) >= 0xF0000;
  });
}

// Bytes, what the pane shows of them, and why.
struct ShownBytes {
  const char* why;
  const char* bytes;
  QString shown;
};

// Each row's bytes show as its text in `encoding`, and that text is held as
// the same bytes again.
void ExpectShownAndHeldAgain(TextEncoding encoding, std::span<const ShownBytes> rows) {
  const PaneCodec& codec = PaneCodec::For(encoding);
  for (const ShownBytes& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(codec.Decode(Hex(row.bytes)), row.shown);
    EXPECT_EQ(ToHex(codec.Encode(row.shown)), ToHex(Hex(row.bytes)));
  }
}

class EachEncodingTest : public ::testing::TestWithParam<TextEncoding> {};

INSTANTIATE_TEST_SUITE_P(PaneCodec, EachEncodingTest, ::testing::ValuesIn(kTextEncodings),
                         [](const auto& info) {
                           std::string name = NameOf(info.param);
                           std::erase(name, '-');
                           std::erase(name, '_');
                           return name;
                         });

// Decoded piece by piece, a text is the same as decoded whole, and each piece
// but the last ends in a line break, whatever the bytes around the cuts.
TEST_P(EachEncodingTest, DecodingInPiecesGivesTheWholeText) {
  const PaneCodec& codec = PaneCodec::For(GetParam());
  std::mt19937 random(2029);
  const std::string common = Hex("0D 0A 0D 0A 0D 0A 82 8F A1 E3 81 F0 9F 98 80 C2");
  // The encoding's line break, CR LF or its units, is put in whole too.
  const std::string lineBreak = codec.Encode(u"\n");
  for (int round = 0; round < 2000; ++round) {
    const auto length = static_cast<std::size_t>(random() % 400);
    std::string bytes;
    while (bytes.size() < length) {
      const unsigned pick = random() % 8;
      if (pick == 0) {
        bytes += lineBreak;
      } else {
        bytes += pick < 4 ? common[random() % common.size()] : static_cast<char>(random());
      }
    }
    const std::size_t atLeast = 1 + random() % 40;
    QString pieces;
    PaneCodec::DecodedLines lines;
    for (std::size_t from = 0;;) {
      const std::size_t before = from;
      std::size_t again = from;
      const QString piece = codec.DecodeLines(bytes, from, atLeast);
      ASSERT_GE(from, std::min(bytes.size(), before + 1)) << "no progress";
      // The same piece with its lines noted as it is decoded.
      ASSERT_EQ(codec.DecodeLines(bytes, again, atLeast, lines), piece);
      ASSERT_EQ(again, from);
      EXPECT_EQ(lines.lineBreaks, pane::PaneLayout::LineBreaks(piece)) << ToHex(bytes);
      EXPECT_EQ(lines.marks, HasMarks(piece)) << ToHex(bytes);
      pieces += piece;
      if (from == bytes.size()) break;
      ASSERT_TRUE(piece.endsWith(u'\n')) << ToHex(bytes);
      ASSERT_EQ(bytes.substr(from - lineBreak.size(), lineBreak.size()), lineBreak);
    }
    ASSERT_EQ(pieces, codec.Decode(bytes)) << ToHex(bytes) << " by " << atLeast;
  }
}

// Text from outside: what the pane keeps holds no mark and no NUL, shows
// again exactly once held (in ISO-2022-JP with the escape code points of the
// sequences put in, and nothing else), and is kept as it is a second time.
TEST_P(EachEncodingTest, TextFromOutsideIsKeptWithoutMarksOrNul) {
  const PaneCodec& codec = PaneCodec::For(GetParam());
  std::mt19937 random(65001);
  std::uniform_int_distribution<char32_t> anywhere(0, 0x10FFFF);
  std::uniform_int_distribution<int> plane(0, 16);
  for (int round = 0; round < 200; ++round) {
    QString outside;
    for (int i = 0; i < 200; ++i) {
      const char32_t c = plane(random) < 3 ? anywhere(random) & 0xFFFF : anywhere(random);
      if (c >= 0xD800 && c < 0xE000 && random() % 2 == 0) {
        outside.append(QChar(static_cast<char16_t>(c)));  // a lone surrogate half
      } else if (!(c >= 0xD800 && c < 0xE000)) {
        outside.append(QString::fromUcs4(&c, 1));
      }
    }
    outside += u"\r\n\r"_qs + QChar(u'\0') + Mark(PaneCodec::kSingleMarks) + Mark(0x10FFFD);
    const QString kept = codec.Representable(outside);
    const std::string held = codec.Encode(kept);
    ASSERT_EQ(TextEnd(held, GetParam()), held.size());
    for (qsizetype i = 0; i + 1 < kept.size(); ++i) {
      if (kept[i].isHighSurrogate()) {
        ASSERT_FALSE(PaneCodec::IsMark(QChar::surrogateToUcs4(kept[i], kept[i + 1])));
      }
    }
    const QString shown = codec.Decode(held);
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
      if (shown[i].isHighSurrogate()) {
        ASSERT_FALSE(PaneCodec::IsMark(QChar::surrogateToUcs4(shown[i], shown[i + 1])));
      }
    }
    ASSERT_EQ(codec.PlainText(shown), kept);
    ASSERT_EQ(codec.Representable(kept), kept);
  }
}

// Runs of plain ASCII are taken a register at a time (of 8 to 64 bytes, by
// the processor): whatever follows a run, wherever the run ends against the
// registers, shows as it shows alone, and the whole is held as the same
// bytes again; so too with plain ASCII after it, unless it is cut short at
// the text's end, and in the text's UTF-16 back to bytes.
TEST(PaneCodecTest, WhatEndsARunOfAsciiShowsAsItShowsAlone) {
  struct AfterRun {
    TextEncoding encoding;
    const char* why;
    const char* bytes;
    bool atTheEnd = false;  // cut short, so that nothing may follow it
  };
  const AfterRun rows[] = {
      {TextEncoding::ShiftJis, "a double-byte character", "82 A0 88 9F"},
      {TextEncoding::ShiftJis, "a lead byte at the end", "82", true},
      {TextEncoding::ShiftJis, "a lead byte before a line break", "82 0D 0A"},
      {TextEncoding::ShiftJis, "a pair whose trail byte is ASCII", "81 40 83 7E"},
      {TextEncoding::ShiftJis, "a half-width katakana", "B1"},
      {TextEncoding::ShiftJis, "a stray byte", "80"},
      {TextEncoding::ShiftJis, "CR LF", "0D 0A"},
      {TextEncoding::ShiftJis, "a lone CR", "0D"},
      {TextEncoding::ShiftJis, "DEL", "7F"},
      {TextEncoding::EucJp, "a double-byte character", "A4 A2"},
      {TextEncoding::EucJp, "a three-byte character", "8F B0 A1"},
      {TextEncoding::EucJp, "0x8F cut short at the end", "8F B0", true},
      {TextEncoding::EucJp, "a lone 0x8E at the end", "8E", true},
      {TextEncoding::Utf8, "a character of three bytes", "E3 81 82"},
      {TextEncoding::Utf8, "a sequence cut short at the end", "E3 81", true},
      {TextEncoding::Utf8, "a sequence cut by ASCII", "E3 41"},
      {TextEncoding::Utf8, "an overlong form", "C0 AF"},
      {TextEncoding::Utf8, "an overlong three-byte form", "E0 80 AF"},
      {TextEncoding::Utf8, "a surrogate", "ED A0 80"},
      {TextEncoding::Utf8, "a stray continuation", "80"},
      {TextEncoding::Utf8, "a byte that never occurs", "FF"},
      {TextEncoding::Utf8, "a line separator", "E2 80 A8"},
      {TextEncoding::Utf8, "a character of four bytes", "F0 9F 98 80"},
      {TextEncoding::Utf8, "CR LF", "0D 0A"},
  };
  for (const AfterRun& row : rows) {
    const PaneCodec& codec = PaneCodec::For(row.encoding);
    const std::string after = Hex(row.bytes);
    const QString afterShown = codec.Decode(after);
    // Runs that end before, on and after the edges of every width.
    for (std::size_t length = 1; length <= 140; ++length) {
      std::string run;
      for (std::size_t at = 0; at < length; ++at) {
        run += at % 23 == 7 ? '\t' : static_cast<char>(0x20 + (at * 7) % 95);
      }
      const QString runShown = QString::fromLatin1(run);
      SCOPED_TRACE(NameOf(row.encoding) + ": " + row.why + " after " + std::to_string(length));
      const std::string bytes = run + after + (row.atTheEnd ? "" : run);
      const QString shown = codec.Decode(bytes);
      ASSERT_EQ(shown, runShown + afterShown + (row.atTheEnd ? QString() : runShown));
      ASSERT_EQ(ToHex(codec.Encode(shown)), ToHex(bytes));
    }
  }
}

TEST(PaneCodecTest, WhatShowsAsACharacterAndWhatAsAMark) {
  const ShownBytes rows[] = {
      {"CR LF is a line break", "61 0D 0A 62", u"a\nb"_qs},
      {"a lone CR", "0D", SingleMark(0x0D)},
      {"a lone LF", "0A", SingleMark(0x0A)},
      {"CR CR LF", "0D 0D 0A", SingleMark(0x0D) + u"\n"_qs},
      {"a valid character", "82 A0", u"あ"_qs},
      {"an invalid pair", "82 20", PairMark(0x8220)},
      {"a lead byte at the end", "41 82", u"A"_qs + SingleMark(0x82)},
      {"stray bytes", "80 A0 FD", SingleMark(0x80) + SingleMark(0xA0) + SingleMark(0xFD)},
      {"a duplicate code (NEC-selected IBM)", "ED 40", PairMark(0xED40)},
      {"the user area", "F0 40", QString(QChar(0xE000))},
      {"tab is a character", "09", u"\t"_qs},
      {"other controls are marks", "1B 7F", SingleMark(0x1B) + SingleMark(0x7F)},
      {"backslash and tilde", "5C 7E", u"\\~"_qs},
      {"half-width katakana", "B1", u"ｱ"_qs},
      {"UTF-8 bytes: a kanji, then a lead byte at the end", "E3 81 82",
       QString(QChar(0x7E3A)) + SingleMark(0x82)},
      {"an invalid pair after a valid one", "82 A0 82 7F", u"あ"_qs + PairMark(0x827F)},
  };
  ExpectShownAndHeldAgain(TextEncoding::ShiftJis, rows);
}

TEST(PaneCodecTest, Utf8ShowsValidCharactersAndMarksEachByteOfTheRest) {
  auto marks = [](const char* hex) {
    QString text;
    for (unsigned char byte : Hex(hex)) text += SingleMark(byte);
    return text;
  };
  const ShownBytes rows[] = {
      {"ASCII and CR LF", "61 0D 0A 62", u"a\nb"_qs},
      {"two, three and four bytes", "C3 A9 E6 97 A5 F0 9F 98 80", u"é日😀"_qs},
      {"a byte-order mark is a character", "EF BB BF 61", u"\uFEFFa"_qs},
      {"truncated", "E6 97 61", marks("E6 97") + u"a"_qs},
      {"truncated at the end", "61 F0 9F 98", u"a"_qs + marks("F0 9F 98")},
      {"a lead byte at the end", "E6", marks("E6")},
      {"overlong", "C0 AF E0 80 AF F0 80 80 AF", marks("C0 AF E0 80 AF F0 80 80 AF")},
      {"surrogates", "ED A0 80 ED BF BF", marks("ED A0 80 ED BF BF")},
      {"over U+10FFFF", "F4 90 80 80 F5 80 80 80", marks("F4 90 80 80 F5 80 80 80")},
      {"stray continuations", "80 BF 61", marks("80 BF") + u"a"_qs},
      {"bytes that never occur", "FE FF", marks("FE FF")},
      {"a character of the marks' planes", "F3 B0 80 80", marks("F3 B0 80 80")},
      {"a C1 control and a no-break space", "C2 85 C2 A0", marks("C2 85 C2 A0")},
      {"a lone CR and LF", "0D 61 0A", marks("0D") + u"a"_qs + marks("0A")},
      {"U+10FFFF itself is a character of the marks' planes", "F4 8F BF BF", marks("F4 8F BF BF")},
      {"the highest BMP character", "EF BF BD", u"\uFFFD"_qs},
  };
  ExpectShownAndHeldAgain(TextEncoding::Utf8, rows);
}

// UTF-16 in both byte orders: rows written low byte first, and read high
// byte first with the bytes of each unit swapped (marks keep the bytes as
// they stand).
TEST(PaneCodecTest, Utf16ShowsItsUnitsAndMarksWhatIsNoCharacter) {
  const struct {
    const char* why;
    const char* bytes;
    std::vector<unsigned> marks;  // the pairs of the marks, in order, after `shown`
    QString shown;
  } rows[] = {
      {"ASCII and a kanji", "41 00 42 30 09 00", {}, u"Aあ\t"_qs},
      {"CR LF units are a line break", "61 00 0D 00 0A 00 62 00", {}, u"a\nb"_qs},
      {"a surrogate pair is one character", "3D D8 00 DE", {}, u"😀"_qs},
      {"a lone CR unit", "0D 00", {0x0D00}, u""_qs},
      {"a lone LF unit", "0A 00", {0x0A00}, u""_qs},
      {"LF CR", "0A 00 0D 00", {0x0A00, 0x0D00}, u""_qs},
      {"a lone high surrogate", "3D D8", {0x3DD8}, u""_qs},
      {"a lone low surrogate", "00 DE", {0x00DE}, u""_qs},
      {"a character of the marks' planes, U+F0000", "80 DB 00 DC", {0x80DB, 0x00DC}, u""_qs},
      {"controls Qt would not keep", "85 00 A0 00 00 00", {0x8500, 0xA000, 0x0000}, u""_qs},
  };
  for (const TextEncoding encoding : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
    const bool big = encoding == TextEncoding::Utf16Be;
    const PaneCodec& codec = PaneCodec::For(encoding);
    for (const auto& row : rows) {
      SCOPED_TRACE(NameOf(encoding) + ": " + row.why);
      std::string bytes = Hex(row.bytes);
      if (big) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
      }
      QString shown = row.shown;
      for (const unsigned pair : row.marks) {
        shown += PairMark(big ? (pair & 0xFF) << 8 | pair >> 8 : pair);
      }
      EXPECT_EQ(codec.Decode(bytes), shown);
      EXPECT_EQ(ToHex(codec.Encode(shown)), ToHex(bytes));
      // An odd trailing byte is a mark of its own.
      EXPECT_EQ(codec.Decode(bytes + "\x42"), shown + SingleMark(0x42));
    }
  }
}

// Every unit before a low surrogate, before an odd byte, and after a high
// surrogate comes back exactly.
TEST(PaneCodecTest, EveryUtf16UnitComesBackBesideSurrogatesAndOddBytes) {
  for (const TextEncoding encoding : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
    const PaneCodec& codec = PaneCodec::For(encoding);
    const bool big = encoding == TextEncoding::Utf16Be;
    auto unit = [&](unsigned u) {
      const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
      return big ? std::string{high, low} : std::string{low, high};
    };
    for (unsigned u = 0; u < 0x10000; ++u) {
      for (const std::string& bytes :
           {unit(u) + unit(0xDC00) + "\x41", unit(0xD83D) + unit(u), unit(u) + "\x0D"}) {
        ASSERT_EQ(ToHex(codec.Encode(codec.Decode(bytes))), ToHex(bytes)) << NameOf(encoding);
      }
    }
  }
}

TEST(PaneCodecTest, EucJpShowsItsRowsAndThreeByteCharacters) {
  const ShownBytes rows[] = {
      {"kana and kanji", "A4 A2 C6 FC", u"あ日"_qs},
      {"the NEC row: a circled one", "AD A1", u"①"_qs},
      {"half-width katakana", "8E B1", u"ｱ"_qs},
      {"JIS X 0212 in three bytes", "8F B0 A1 61", u"丂a"_qs},
      {"0x8F alone at the end", "61 8F", u"a"_qs + SingleMark(0x8F)},
      {"0x8F before a line break: the pair after it holds the CR", "8F A1 0D 0A",
       SingleMark(0x8F) + PairMark(0xA10D) + SingleMark(0x0A)},
      {"0x8F before no three-byte character", "8F A4 A2", SingleMark(0x8F) + u"あ"_qs},
      {"an invalid pair", "A4 20", PairMark(0xA420)},
      {"a lead byte at the end", "61 A4", u"a"_qs + SingleMark(0xA4)},
      {"CR LF", "61 0D 0A", u"a\n"_qs},
  };
  ExpectShownAndHeldAgain(TextEncoding::EucJp, rows);
}

// An index file of the Encoding Standard: code point by pointer.
std::map<unsigned, char32_t> ReadIndex(const char* name) {
  std::ifstream file(std::string(SLIMORA_INDEX_DIR) + "/" + name);
  EXPECT_TRUE(file) << name;
  std::map<unsigned, char32_t> index;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    unsigned pointer = 0;
    std::string codePoint;
    fields >> pointer >> codePoint;
    index[pointer] = static_cast<char32_t>(std::stoul(codePoint, nullptr, 16));
  }
  return index;
}

char32_t Lookup(const std::map<unsigned, char32_t>& index, unsigned pointer) {
  const auto found = index.find(pointer);
  return found == index.end() ? 0 : found->second;
}

// The Encoding Standard's decoders, and so browsers, for one code: its
// character, or 0 for what they show as an error.
char32_t BrowsersShiftJis(const std::string& code, const std::map<unsigned, char32_t>& jis0208) {
  const auto lead = static_cast<unsigned char>(code[0]);
  if (code.size() == 1) {
    if (lead <= 0x80) return lead;
    return lead >= 0xA1 && lead <= 0xDF ? 0xFF61 + lead - 0xA1 : 0;
  }
  const auto trail = static_cast<unsigned char>(code[1]);
  if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))) return 0;
  if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))) return 0;
  const unsigned pointer =
      (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + trail - (trail < 0x7F ? 0x40 : 0x41);
  if (pointer >= 8836 && pointer <= 10715) return 0xE000 - 8836 + pointer;
  return Lookup(jis0208, pointer);
}
char32_t BrowsersEucJp(const std::string& code, const std::map<unsigned, char32_t>& jis0208,
                       const std::map<unsigned, char32_t>& jis0212) {
  const auto lead = static_cast<unsigned char>(code[0]);
  if (code.size() == 1) return lead < 0x80 ? lead : 0;
  const auto in94 = [](unsigned char byte) { return byte >= 0xA1 && byte <= 0xFE; };
  const auto trail = static_cast<unsigned char>(code.back());
  if (code.size() == 3) {
    const auto second = static_cast<unsigned char>(code[1]);
    if (lead != 0x8F || !in94(second) || !in94(trail)) return 0;
    return Lookup(jis0212, (second - 0xA1) * 94 + trail - 0xA1);
  }
  if (lead == 0x8E) return trail >= 0xA1 && trail <= 0xDF ? 0xFF61 - 0xA1 + trail : 0;
  if (!in94(lead) || !in94(trail)) return 0;
  return Lookup(jis0208, (lead - 0xA1) * 94 + trail - 0xA1);
}

// Over every one- and two-byte code, and EUC-JP's three-byte codes, the pane
// shows the character browsers show for each valid one (controls aside,
// which are marks by design), and holds the code as its bytes again.
TEST(PaneCodecTest, EveryValidCodeShowsAsBrowsersShowIt) {
  const auto jis0208 = ReadIndex("index-jis0208.txt");
  const auto jis0212 = ReadIndex("index-jis0212.txt");
  std::vector<std::string> codes;
  for (unsigned byte = 1; byte < 0x100; ++byte) codes.emplace_back(1, static_cast<char>(byte));
  for (unsigned pair = 0x8000; pair < 0x10000; ++pair) {
    if ((pair & 0xFF) != 0)
      codes.push_back({static_cast<char>(pair >> 8), static_cast<char>(pair)});
  }
  for (unsigned rest = 0xA1A1; rest <= 0xFEFE; ++rest) {
    codes.push_back({'\x8F', static_cast<char>(rest >> 8), static_cast<char>(rest)});
  }
  const auto control = [](char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); };
  for (const TextEncoding encoding : {TextEncoding::ShiftJis, TextEncoding::EucJp}) {
    const PaneCodec& codec = PaneCodec::For(encoding);
    int wrong = 0;
    for (const std::string& code : codes) {
      if (encoding == TextEncoding::ShiftJis && code.size() == 3) continue;
      const char32_t browsers = encoding == TextEncoding::ShiftJis
                                    ? BrowsersShiftJis(code, jis0208)
                                    : BrowsersEucJp(code, jis0208, jis0212);
      if (browsers == 0 || control(browsers)) continue;
      const std::u32string shown = codec.Decode(code).toStdU32String();
      char32_t character = shown.size() == 1 ? shown[0] : 0;
      if (PaneCodec::IsMark(character)) {
        character = codec.ShownCharacterOf(character);
        // Copied to another program and pasted back, it is a character the
        // encoding holds, not "?".
        const QString plain = QString::fromUcs4(&character, 1);
        EXPECT_NE(codec.Representable(plain), u"?"_qs) << ToHex(code);
      }
      if (character != browsers && ++wrong <= 10) {
        ADD_FAILURE() << NameOf(encoding) << " " << ToHex(code) << " shows as "
                      << QString::fromStdU32String(shown).toStdString() << ", browsers show "
                      << QString::fromUcs4(&browsers, 1).toStdString();
      }
      EXPECT_EQ(ToHex(codec.Encode(codec.Decode(code))), ToHex(code));
    }
    EXPECT_EQ(wrong, 0) << NameOf(encoding);
  }
}

// A duplicate code stays a mark that keeps its bytes, and shows (and goes to
// other programs) as the browsers' character, in the encoding it belongs to.
TEST(PaneCodecTest, DuplicateCodesShowAsTheirCharactersAndKeepTheirBytes) {
  struct Row {
    const char* why;
    TextEncoding encoding;
    const char* bytes;
    QString plain;  // the text for other programs
  };
  const Row rows[] = {
      {"NEC-selected IBM extensions", TextEncoding::ShiftJis, "ED 40 EE EC", u"纊黑"_qs},
      {"NEC row 13 duplicates", TextEncoding::ShiftJis, "87 90 87 9C", u"≒∪"_qs},
      {"IBM duplicates of NEC's", TextEncoding::ShiftJis, "FA 4A FA 5B", u"Ⅰ∵"_qs},
      {"the ordinary codes of the same characters", TextEncoding::ShiftJis, "FA 5C 81 E0",
       u"纊≒"_qs},
      {"EUC-JP's NEC-selected IBM extensions", TextEncoding::EucJp, "F9 A1 FC FE", u"纊＂"_qs},
      {"EUC-JP's row 13 duplicates", TextEncoding::EucJp, "AD F0 AD FC", u"≒∪"_qs},
      {"three-byte codes of characters held in two", TextEncoding::EucJp, "8F A2 B7 8F A2 F1",
       u"～№"_qs},
      {"a three-byte code whose character browsers read otherwise", TextEncoding::EucJp, "8F A2 C3",
       u"¦"_qs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const PaneCodec& codec = PaneCodec::For(row.encoding);
    const QString shown = codec.Decode(Hex(row.bytes));
    EXPECT_EQ(codec.PlainText(shown), row.plain);
    EXPECT_EQ(ToHex(codec.Encode(shown)), ToHex(Hex(row.bytes)));
    // Pasted as plain text, the characters take the encoding's usual codes.
    EXPECT_EQ(codec.Representable(codec.PlainText(shown)), codec.PlainText(shown));
  }
  // A mark of a duplicate code means nothing of its own in another encoding.
  EXPECT_EQ(PaneCodec::For(TextEncoding::ShiftJis).ShownCharacterOf(PaneCodec::kPairMarks + 0xED40),
            U'纊');
  EXPECT_EQ(PaneCodec::For(TextEncoding::EucJp).ShownCharacterOf(PaneCodec::kPairMarks + 0xED40),
            0U);
  EXPECT_EQ(PaneCodec::For(TextEncoding::ShiftJis).ShownCharacterOf(PaneCodec::kPairMarks + 0x8220),
            0U);
}

// Typed characters: what each encoding keeps of them and the bytes it holds.
TEST(PaneCodecTest, TypedCharactersBecomeTheEncodingsBytesOrAQuestionMark) {
  struct Row {
    TextEncoding encoding;
    QString typed;
    QString shown;
    const char* bytes;
  };
  const QString planes15And16 = Mark(PaneCodec::kSingleMarks) +
                                Mark(PaneCodec::kPairMarks + 0x8220) + Mark(0xF1234) +
                                Mark(0x10FFFD);
  const Row rows[] = {
      // Code page 932's one-way characters, encoded as glibc's CP932 does.
      {TextEncoding::ShiftJis, u"〜"_qs, u"～"_qs, "81 60"},
      {TextEncoding::ShiftJis, u"−"_qs, u"－"_qs, "81 7C"},
      {TextEncoding::ShiftJis, u"‖"_qs, u"∥"_qs, "81 61"},
      {TextEncoding::ShiftJis, u"—"_qs, u"―"_qs, "81 5C"},
      {TextEncoding::ShiftJis, u"¢£¬"_qs, u"￠￡￢"_qs, "81 91 81 92 81 CA"},
      {TextEncoding::ShiftJis, u"¥‾"_qs, u"\\~"_qs, "5C 7E"},
      {TextEncoding::ShiftJis, u"あ€😀"_qs, u"あ??"_qs, "82 A0 3F 3F"},
      {TextEncoding::ShiftJis, planes15And16, u"????"_qs, "3F 3F 3F 3F"},
      {TextEncoding::Utf8, u"😀〜"_qs, u"😀〜"_qs, "F0 9F 98 80 E3 80 9C"},
      {TextEncoding::Utf8, planes15And16, u"????"_qs, "3F 3F 3F 3F"},
      {TextEncoding::Utf8, u"a\u0000\u0085\u00A0"_qs, u"a???"_qs, "61 3F 3F 3F"},
      {TextEncoding::EucJp, u"①〜€"_qs, u"①～?"_qs, "AD A1 A1 C1 3F"},
      {TextEncoding::EucJp, planes15And16, u"????"_qs, "3F 3F 3F 3F"},
      // ISO-2022-JP takes code page 932's one-way characters as Shift_JIS
      // does, as the characters the index holds, in JIS X 0208 mode.
      {TextEncoding::Iso2022Jp, u"〜"_qs, u"～"_qs, "1B 24 42 21 41 1B 28 42"},
      {TextEncoding::Iso2022Jp, u"a−‖—¢£¬"_qs, u"a－∥―￠￡￢"_qs,
       "61 1B 24 42 21 5D 21 42 21 3D 21 71 21 72 22 4C 1B 28 42"},
      {TextEncoding::Iso2022Jp, planes15And16, u"????"_qs, "3F 3F 3F 3F"},
      // UTF-16 holds every character, in its units.
      {TextEncoding::Utf16Le, u"😀〜a"_qs, u"😀〜a"_qs, "3D D8 00 DE 1C 30 61 00"},
      {TextEncoding::Utf16Be, u"😀〜a"_qs, u"😀〜a"_qs, "D8 3D DE 00 30 1C 00 61"},
      {TextEncoding::Utf16Le, planes15And16, u"????"_qs, "3F 00 3F 00 3F 00 3F 00"},
      {TextEncoding::Utf16Be, u"a\u0000\u0085\u00A0"_qs, u"a???"_qs, "00 61 00 3F 00 3F 00 3F"},
      {TextEncoding::Utf16Be, u"x\r\ny"_qs, u"x\ny"_qs, "00 78 00 0D 00 0A 00 79"},
      // The duplicates' characters typed take the system's codes; a
      // private-use character whose code shows as a kanji is none.
      {TextEncoding::ShiftJis, u"纊≒Ⅰ"_qs, u"纊≒Ⅰ"_qs, "FA 5C 81 E0 87 54"},
      {TextEncoding::EucJp, u"纊\uE178"_qs, u"纊?"_qs, "8F D4 E3 3F"},
      {TextEncoding::EucJp, u"￤"_qs, u"¦"_qs, "8F A2 C3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NameOf(row.encoding) + " " + row.typed.toStdString());
    const PaneCodec& codec = PaneCodec::For(row.encoding);
    const QString kept = codec.Representable(row.typed);
    EXPECT_EQ(kept, row.shown);
    EXPECT_EQ(ToHex(codec.Encode(kept)), ToHex(Hex(row.bytes)));
  }
}

}  // namespace
}  // namespace slimora
