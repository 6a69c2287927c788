// The text pane as the document's holder: exact bytes in and out, marks for
// what is no valid Shift_JIS, typed text, capacity, redrawing, undo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <random>

#include "platform/Memo.h"
#include "platform/PaneCodec.h"
#include "tests/Bytes.h"
#include "tests/gui/PaintCounter.h"

namespace slimora {
namespace {

using platform::PaneCodec;
using platform::TMemo;
using testing::Hex;
using testing::ToHex;

// What the pane hands back once its text has been edited: its document,
// encoded afresh (HeldText keeps the bytes it was given until then).
std::string FromDocument(const TMemo& memo) {
  return PaneCodec::Instance().Encode(memo.document()->toRawText());
}

QString Mark(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }
QString SingleMark(unsigned byte) { return Mark(PaneCodec::kSingleMarks + byte); }
QString PairMark(unsigned pair) { return Mark(PaneCodec::kPairMarks + pair); }

// Every string of two bytes: through the codec alone (NUL included), and
// through the pane's document for those the pane can be given (no NUL).
TEST(PaneCodecTest, EveryTwoByteStringComesBackExactly) {
  const PaneCodec& codec = PaneCodec::Instance();
  TMemo memo;
  int throughPane = 0;
  for (unsigned value = 0; value < 0x10000; ++value) {
    const std::string bytes{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    ASSERT_EQ(codec.Encode(codec.Decode(bytes)), bytes) << ToHex(bytes);
    if (bytes[0] == '\0' || bytes[1] == '\0') continue;
    ASSERT_TRUE(memo.StoreText(bytes.c_str()));
    ASSERT_EQ(FromDocument(memo), bytes) << ToHex(bytes);
    if (++throughPane % 2048 == 0) memo.document()->clearUndoRedoStacks();
  }
  EXPECT_EQ(throughPane, 255 * 255);
}

TEST(PaneCodecTest, RandomByteStringsComeBackThroughThePane) {
  std::mt19937 random(932);
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> length(0, 300);
  // Bytes that make line breaks, lead bytes and marks are picked more often.
  const std::string common = Hex("0D 0A 0D 0A 20 82 82 A0 81 E0 ED FA 80 FD");
  TMemo memo;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : bytes) {
      c = random() % 3 == 0 ? common[random() % common.size()] : static_cast<char>(byte(random));
    }
    ASSERT_TRUE(memo.StoreText(bytes.c_str()));
    ASSERT_EQ(memo.HeldText(), bytes);
    ASSERT_EQ(FromDocument(memo), bytes) << ToHex(bytes);
    if (round % 500 == 0) memo.document()->clearUndoRedoStacks();
  }
}

TEST(PaneCodecTest, WhatShowsAsACharacterAndWhatAsAMark) {
  struct Row {
    const char* why;
    const char* bytes;
    QString shown;
  };
  const Row rows[] = {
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
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(PaneCodec::Instance().Decode(Hex(row.bytes)), row.shown);
  }
}

TEST(PaneTest, MarksAreTintedAndOneEditingStepEach) {
  TMemo memo;
  memo.show();
  ASSERT_TRUE(memo.StoreText(Hex("61 82 20 62").c_str()));  // a, a mark, b
  QApplication::processEvents();

  const QTextBlock block = memo.document()->firstBlock();
  bool tinted = false;
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    tinted = tinted || (range.start == 1 && range.length == 2 &&
                        range.format.background().style() != Qt::NoBrush);
  }
  EXPECT_TRUE(tinted);

  QTextCursor cursor = memo.textCursor();
  cursor.setPosition(1);
  cursor.movePosition(QTextCursor::NextCharacter);
  EXPECT_EQ(cursor.position(), 3) << "the mark is one character";
  memo.setTextCursor(cursor);
  QTest::keyClick(&memo, Qt::Key_Backspace);
  EXPECT_EQ(memo.HeldText(), "ab") << "the mark goes with one key, both bytes at once";
}

TEST(PaneTest, TypedAndPastedTextKeepsWhatTheCodePageHolds) {
  TMemo memo;
  memo.show();
  ASSERT_TRUE(memo.StoreText(""));
  QTest::keyClicks(&memo, "ab");
  QKeyEvent euro(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("€"));
  QApplication::sendEvent(&memo, &euro);
  QKeyEvent hiragana(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("あ"));
  QApplication::sendEvent(&memo, &hiragana);
  QInputMethodEvent composed;
  composed.setCommitString(QStringLiteral("😀漢"));
  QApplication::sendEvent(&memo, &composed);
  QApplication::clipboard()->setText(QStringLiteral("\r\n\u00A0x"));
  memo.paste();
  QTest::keyClick(&memo, Qt::Key_Return);
  EXPECT_EQ(ToHex(memo.HeldText()), ToHex("ab?\x82\xA0?\x8A\xBF\r\n?x\r\n"));
}

TEST(PaneTest, RefusesATextOverItsCapacity) {
  TMemo memo;
  memo.SetCapacity(4);
  ASSERT_TRUE(memo.StoreText("1234"));
  EXPECT_FALSE(memo.StoreText("12345"));
  EXPECT_EQ(memo.HeldText(), "1234");
  EXPECT_EQ(TMemo::kDefaultCapacity, TMemo().Capacity());
}

TEST(PaneTest, RedrawingOffStopsRepaintsAndOnRepaintsOnce) {
  testing::PaintCounter counter;
  TMemo memo;
  memo.show();
  QApplication::processEvents();
  memo.viewport()->installEventFilter(&counter);
  memo.SetRedraw(false);
  ASSERT_TRUE(memo.StoreText(std::string(20000, 'x').c_str()));
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  memo.SetRedraw(true);
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 1);
}

TEST(PaneTest, ReplacingTheTextIsOneUndoStep) {
  TMemo memo;
  ASSERT_TRUE(memo.StoreText("one\r\n"));
  ASSERT_TRUE(memo.StoreText("two\r\nlines\r\n"));
  memo.undo();
  EXPECT_EQ(memo.HeldText(), "one\r\n");
  memo.redo();
  EXPECT_EQ(memo.HeldText(), "two\r\nlines\r\n");
}

}  // namespace
}  // namespace slimora
