// The pane's codec on its own: which bytes show as characters and which as
// marks, in each encoding, text decoded in pieces, and what the pane keeps of
// text from outside.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <random>
#include <span>
#include <string>

#include "core/Encoding.h"
#include "pane/PaneCodec.h"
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
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(static_cast<std::size_t>(random() % 400), '\0');
    for (char& c : bytes) {
      c = random() % 2 == 0 ? common[random() % common.size()] : static_cast<char>(random());
    }
    const std::size_t atLeast = 1 + random() % 40;
    QString pieces;
    for (std::size_t from = 0;;) {
      const std::size_t before = from;
      const QString piece = codec.DecodeLines(bytes, from, atLeast);
      ASSERT_GE(from, std::min(bytes.size(), before + 1)) << "no progress";
      pieces += piece;
      if (from == bytes.size()) break;
      ASSERT_TRUE(piece.endsWith(u'\n')) << ToHex(bytes);
      ASSERT_EQ(bytes.substr(from - 2, 2), "\r\n");
    }
    ASSERT_EQ(pieces, codec.Decode(bytes)) << ToHex(bytes) << " by " << atLeast;
  }
}

// Text from outside: what the pane keeps holds no mark and no NUL, shows
// again exactly once held, and is kept as it is a second time.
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
    ASSERT_EQ(held.find('\0'), std::string::npos);
    for (qsizetype i = 0; i + 1 < kept.size(); ++i) {
      if (kept[i].isHighSurrogate()) {
        ASSERT_FALSE(PaneCodec::IsMark(QChar::surrogateToUcs4(kept[i], kept[i + 1])));
      }
    }
    ASSERT_EQ(codec.Decode(held), kept);
    ASSERT_EQ(codec.Representable(kept), kept);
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
