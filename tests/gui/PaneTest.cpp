// The text pane as the document's holder: exact bytes in and out, marks for
// what is no valid Shift_JIS, typed text, capacity, redrawing, undo.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <random>
#include <span>

#include "core/Encoding.h"
#include "pane/DocumentLayout.h"
#include "pane/PaneCodec.h"
#include "platform/Memo.h"
#include "tests/Bytes.h"
#include "tests/gui/PaintCounter.h"
#include "ui/MemoHolder.h"

namespace slimora {
namespace {

using pane::PaneCodec;
namespace PaneLayout = pane::PaneLayout;
using platform::TMemo;
using testing::Hex;
using testing::ToHex;

QString Mark(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }
QString PairMark(unsigned pair) { return Mark(PaneCodec::kPairMarks + pair); }

std::string NameOf(TextEncoding encoding) { return std::string(EncodingName(encoding)); }

// What the pane hands back once its text has been edited: its document,
// encoded afresh in its encoding (HeldText keeps the bytes it was given
// until then).
std::string FromDocument(const TMemo& memo) {
  return PaneCodec::For(memo.Encoding()).Encode(PaneLayout::LogicalText(*memo.document()));
}

class EachEncodingTest : public ::testing::TestWithParam<TextEncoding> {};

INSTANTIATE_TEST_SUITE_P(PaneCodec, EachEncodingTest, ::testing::ValuesIn(kTextEncodings),
                         [](const auto& info) {
                           std::string name = NameOf(info.param);
                           std::erase(name, '-');
                           std::erase(name, '_');
                           return name;
                         });

// Every string of one and two bytes: through the codec alone (NUL included),
// and through the pane's document for those the pane can be given (no NUL).
TEST_P(EachEncodingTest, EveryOneAndTwoByteStringComesBackExactly) {
  const PaneCodec& codec = PaneCodec::For(GetParam());
  TMemo memo;
  int throughPane = 0;
  auto check = [&](const std::string& bytes) {
    ASSERT_EQ(codec.Encode(codec.Decode(bytes)), bytes) << ToHex(bytes);
    if (TextEnd(bytes, GetParam()) != bytes.size()) return;
    ASSERT_TRUE(memo.StoreText(bytes, GetParam()));
    ASSERT_EQ(FromDocument(memo), bytes) << ToHex(bytes);
    if (++throughPane % 2048 == 0) memo.document()->clearUndoRedoStacks();
  };
  for (unsigned value = 0; value < 0x100; ++value) check(std::string(1, static_cast<char>(value)));
  for (unsigned value = 0; value < 0x10000; ++value) {
    check({static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)});
  }
  // All but those with a NUL byte, or in UTF-16 all but the U+0000 unit.
  const bool utf16 = GetParam() == TextEncoding::Utf16Le || GetParam() == TextEncoding::Utf16Be;
  EXPECT_EQ(throughPane, utf16 ? 256 + 65535 : 255 + 255 * 255);
}

TEST_P(EachEncodingTest, RandomByteStringsComeBackThroughThePane) {
  std::mt19937 random(932);
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> length(0, 300);
  // Bytes that make line breaks, lead bytes, UTF-8 sequences and marks are
  // picked more often.
  const std::string common = Hex(
      "0D 0A 0D 0A 20 82 82 A0 81 E0 ED FA 80 FD 8E 8F A1 A4 B0 FE E3 81 82 F0 9F 98 80 F4 90 C0 "
      "C2 BF");
  // In UTF-16 NUL bytes too, but no U+0000 unit.
  const bool utf16 = GetParam() == TextEncoding::Utf16Le || GetParam() == TextEncoding::Utf16Be;
  TMemo memo;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : bytes) {
      c = random() % 3 == 0 ? common[random() % common.size()] : static_cast<char>(byte(random));
      if (utf16 && random() % 4 == 0) c = '\0';
    }
    for (std::size_t at = TextEnd(bytes, GetParam()); at < bytes.size();
         at = TextEnd(bytes, GetParam())) {
      bytes[at] = ' ';
    }
    ASSERT_TRUE(memo.StoreText(bytes, GetParam()));
    ASSERT_EQ(memo.HeldText(), bytes);
    ASSERT_EQ(FromDocument(memo), bytes) << ToHex(bytes);
    if (round % 500 == 0) memo.document()->clearUndoRedoStacks();
  }
}

// Every character in UTF-8 up to plane 14 (every 4096th beyond the BMP),
// through the pane's document at once: each comes back as its bytes, those
// Qt keeps as characters and those shown as marks alike.
TEST(PaneCodecTest, EveryUtf8CharacterComesBackThroughThePane) {
  std::string bytes;
  auto append = [&](char32_t c) {
    bytes += QString::fromUcs4(&c, 1).toStdString();
    bytes += ' ';
  };
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c < 0xD800 || c >= 0xE000) append(c);
  }
  for (char32_t c = 0x10001; c < 0xF0000; c += 4096) append(c);
  bytes += "\xF3\xB0\x80\x80 \xF4\x8F\xBF\xBF";  // U+F0000, U+10FFFF: marks
  TMemo memo;
  ASSERT_TRUE(memo.StoreText(bytes.c_str(), TextEncoding::Utf8));
  const std::string back = FromDocument(memo);
  const auto [differs, _] = std::mismatch(bytes.begin(), bytes.end(), back.begin(), back.end());
  const std::size_t at = static_cast<std::size_t>(differs - bytes.begin());
  EXPECT_EQ(back.size(), bytes.size());
  EXPECT_EQ(at, bytes.size()) << "from byte " << at << ": " << ToHex(bytes.substr(at, 12))
                              << " came back as "
                              << ToHex(back.substr(std::min(at, back.size()), 12));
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

// A duplicate code (NEC-selected IBM ED40, NEC row 13 8790) shows in a cell
// as wide as its character, untinted, goes to other programs as that
// character, and keeps its bytes through a copy and paste in the pane and
// an undo; typed, the same character takes the usual code.
TEST(PaneTest, ADuplicateCodeShowsAsItsCharacterAndKeepsItsBytes) {
  TMemo memo;
  memo.show();
  ASSERT_TRUE(memo.StoreText(Hex("ED 40 87 90 61").c_str()));
  QApplication::processEvents();

  const QTextBlock block = memo.document()->firstBlock();
  for (const QTextLayout::FormatRange& range : block.layout()->formats())
    EXPECT_EQ(range.format.background().style(), Qt::NoBrush) << "no tint at " << range.start;
  const QTextLine line = block.layout()->lineAt(0);
  const QFontMetricsF metrics(memo.font());
  EXPECT_NEAR(line.cursorToX(2) - line.cursorToX(0), metrics.horizontalAdvance(u"纊"_qs), 1.0);
  EXPECT_NEAR(line.cursorToX(4) - line.cursorToX(2), metrics.horizontalAdvance(u"≒"_qs), 1.0);

  memo.selectAll();
  memo.copy();
  EXPECT_EQ(QApplication::clipboard()->text(), u"纊≒a"_qs);
  memo.moveCursor(QTextCursor::End);
  memo.paste();
  EXPECT_EQ(ToHex(FromDocument(memo)), ToHex(Hex("ED 40 87 90 61 ED 40 87 90 61")));
  memo.undo();
  EXPECT_EQ(ToHex(FromDocument(memo)), ToHex(Hex("ED 40 87 90 61")));

  QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"纊≒"_qs);
  QApplication::sendEvent(&memo, &typed);
  EXPECT_EQ(ToHex(FromDocument(memo)), ToHex(Hex("ED 40 87 90 61 FA 5C 81 E0")));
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

// A copy inside the pane carries its exact bytes: pasted into a pane of the
// same encoding they go in as they are, marks included; into another
// encoding the characters go in and the marks become "?". Text from another
// program never stands for bytes.
TEST(PaneTest, OnlyThePanesOwnCopiesCarryBytes) {
  TMemo source;
  ASSERT_TRUE(source.StoreText(Hex("61 82 20 0D 82 A0").c_str()));  // a, two marks, あ
  source.selectAll();
  source.copy();
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(copied->hasFormat(QString::fromLatin1(TMemo::kBytesMimeType)));
  EXPECT_TRUE(copied->hasText());

  struct Row {
    TextEncoding into;
    const char* held;
  };
  const Row rows[] = {
      {TextEncoding::ShiftJis, "61 82 20 0D 82 A0"},
      {TextEncoding::Utf8, "61 3F 3F E3 81 82"},
      {TextEncoding::EucJp, "61 3F 3F A4 A2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NameOf(row.into));
    TMemo target;
    ASSERT_TRUE(target.StoreText("", row.into));
    target.paste();
    EXPECT_EQ(ToHex(FromDocument(target)), ToHex(Hex(row.held)));
  }

  // From outside: the marks' planes are characters no encoding holds, and a
  // copy of our own format that holds a text's end (a NUL byte, or a U+0000
  // unit in UTF-16) is not taken for bytes.
  for (const TextEncoding encoding : kTextEncodings) {
    SCOPED_TRACE(NameOf(encoding));
    TMemo target;
    ASSERT_TRUE(target.StoreText("", encoding));
    QApplication::clipboard()->setText(u"x"_qs + Mark(0xF0000) + PairMark(0x8220) + u"y"_qs);
    target.paste();
    auto* forged = new QMimeData;
    forged->setText(u"z"_qs);
    forged->setData(QString::fromLatin1(TMemo::kBytesMimeType),
                    QByteArray::fromStdString(NameOf(encoding) + std::string("\nAB\0\0", 5)));
    QApplication::clipboard()->setMimeData(forged);
    target.paste();
    EXPECT_EQ(FromDocument(target), PaneCodec::For(encoding).Encode(u"x??yz"));
  }
}

// Switching the encoding reads the same bytes anew; it is one undo step, and
// undoing it brings the encoding back.
TEST(PaneTest, SwitchingTheEncodingKeepsTheBytesAndIsOneUndoStep) {
  const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\r\n";  // 日本
  TMemo memo;
  ASSERT_TRUE(memo.StoreText(utf8.c_str(), TextEncoding::Utf8));
  EXPECT_EQ(memo.toPlainText(), u"日本\n"_qs);
  memo.SwitchEncoding(TextEncoding::ShiftJis);
  EXPECT_EQ(memo.Encoding(), TextEncoding::ShiftJis);
  EXPECT_EQ(memo.HeldText(), utf8);
  EXPECT_EQ(FromDocument(memo), utf8);
  EXPECT_NE(memo.toPlainText(), u"日本\n"_qs);
  memo.SwitchEncoding(TextEncoding::EucJp);
  EXPECT_EQ(FromDocument(memo), utf8);

  memo.undo();
  EXPECT_EQ(memo.Encoding(), TextEncoding::ShiftJis);
  EXPECT_EQ(memo.HeldText(), utf8);
  memo.undo();
  EXPECT_EQ(memo.Encoding(), TextEncoding::Utf8);
  EXPECT_EQ(memo.toPlainText(), u"日本\n"_qs);
  EXPECT_EQ(memo.HeldText(), utf8);
  memo.redo();
  EXPECT_EQ(memo.Encoding(), TextEncoding::ShiftJis);
  EXPECT_EQ(memo.HeldText(), utf8);

  // A typed edit after an undo drops the redo step and its encoding with it.
  memo.undo();
  memo.moveCursor(QTextCursor::Start);
  QTest::keyClicks(&memo, "a");
  memo.redo();
  EXPECT_EQ(memo.Encoding(), TextEncoding::Utf8);
  EXPECT_EQ(memo.HeldText(), "a" + utf8);
}

TEST(PaneTest, SwitchingTheEncodingKeepsTheViewAndTheCaretsLine) {
  std::string text;
  for (int line = 0; line < 300; ++line)
    text += "line \xE6\x97\xA5 " + std::to_string(line) + "\r\n";
  TMemo memo;
  memo.resize(200, 150);
  memo.show();
  ASSERT_TRUE(memo.StoreText(text.c_str(), TextEncoding::Utf8));
  QTextCursor caret(memo.document());
  caret.setPosition(PaneLayout::LinePosition(*memo.document(), 200));
  memo.setTextCursor(caret);
  memo.verticalScrollBar()->setValue(190);
  // In EUC-JP the UTF-8 bytes of "日" are marks: the lines get longer.
  memo.SwitchEncoding(TextEncoding::EucJp);
  caret = memo.textCursor();
  EXPECT_EQ(PaneLayout::LineNumber(*memo.document(), caret.position()), 200);
  EXPECT_EQ(PaneLayout::LineStart(caret), caret.position());
  EXPECT_EQ(memo.verticalScrollBar()->value(), 190);
  EXPECT_EQ(memo.HeldText(), text);
}

TEST(PaneTest, ContextMenuOffersTheEncodingsWithTheCurrentOneChecked) {
  TMemo memo;
  ASSERT_TRUE(memo.StoreText("\xE3\x81\x82", TextEncoding::Utf8));
  const std::unique_ptr<QMenu> menu(memo.CreateContextMenu());
  QMenu* encodings = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == u"文字コード"_qs) encodings = action->menu();
  }
  ASSERT_NE(encodings, nullptr);
  QStringList names, checked;
  for (QAction* action : encodings->actions()) {
    names << action->text();
    if (action->isChecked()) checked << action->text();
    EXPECT_TRUE(action->isCheckable());
    EXPECT_TRUE(action->actionGroup() != nullptr && action->actionGroup()->isExclusive());
  }
  EXPECT_EQ(names,
            QStringList({"Shift_JIS", "UTF-8", "EUC-JP", "ISO-2022-JP", "UTF-16LE", "UTF-16BE"}));
  EXPECT_EQ(checked, QStringList({"UTF-8"}));
  encodings->actions()[2]->trigger();
  EXPECT_EQ(memo.Encoding(), TextEncoding::EucJp);
  EXPECT_EQ(memo.HeldText(), "\xE3\x81\x82");
}

TEST(PaneTest, RefusesATextOverItsCapacity) {
  TMemo memo;
  memo.SetCapacity(4);
  ASSERT_TRUE(memo.StoreText("1234"));
  EXPECT_FALSE(memo.StoreText("12345"));
  EXPECT_EQ(memo.HeldText(), "1234");
  EXPECT_EQ(TMemo::kDefaultCapacity, TMemo().Capacity());

  // Bytes handed over go by the same rules: up to the first NUL, and no
  // more than the capacity.
  MemoHolder holder(memo);
  EXPECT_FALSE(holder.TakeText("abcde"));
  EXPECT_EQ(memo.HeldText(), "1234");
  ASSERT_TRUE(holder.TakeTextIn(std::string("ab\0cdefgh", 9), TextEncoding::Utf8));
  EXPECT_EQ(memo.HeldText(), "ab");
  EXPECT_EQ(memo.Encoding(), TextEncoding::Utf8);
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
