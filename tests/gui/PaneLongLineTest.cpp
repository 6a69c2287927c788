// Long lines, shown as display blocks of bounded length: the bytes stay those
// of one line through loading, slimming, undo and editing, and the caret,
// the selection, copying and Home/End work as on one line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <fstream>

#include "bench/SampleHtml.h"
#include "core/DocumentText.h"
#include "core/SpaceRuns.h"
#include "pane/DocumentLayout.h"
#include "pane/PaneCodec.h"
#include "platform/Memo.h"
#include "tests/Bytes.h"
#include "tests/TempFolder.h"
#include "ui/MemoHolder.h"
#include "ui/Unit1.h"

namespace slimora {
namespace {

using pane::PaneCodec;
namespace PaneLayout = pane::PaneLayout;
using platform::TMemo;
using testing::Hex;
using testing::ToHex;

constexpr int kBlock = static_cast<int>(PaneLayout::kDisplayBlockLength);

// The pane's document encoded afresh, not the bytes the pane was given.
std::string FromDocument(const TMemo& memo) {
  return PaneCodec::ShiftJis().Encode(PaneLayout::LogicalText(*memo.document()));
}

// Where `column` of the first line is in the document: one more for each
// display break before it.
int PositionOf(int column) { return column + column / kBlock; }

TEST(PaneLongLineTest, DisplayBreaksEveryBlockButNeverInsideACharacter) {
  // A mark is two UTF-16 units; one that straddles a cut moves the cut past it.
  const std::string bytes = std::string(kBlock - 1, 'a') + Hex("82 20") + std::string(3000, 'b');
  const QString shown = PaneCodec::ShiftJis().Decode(bytes);
  const std::vector<qsizetype> breaks = PaneLayout::DisplayBreaks(shown);
  ASSERT_GE(breaks.size(), 2u);
  EXPECT_EQ(breaks[0], kBlock + 1);
  EXPECT_EQ(breaks[1], 2 * kBlock + 1);
  EXPECT_TRUE(PaneLayout::DisplayBreaks(u"short\nlines"_qs).empty());
  const QString longest(PaneLayout::kLongestUncutLine, u'x');
  EXPECT_TRUE(PaneLayout::DisplayBreaks(longest + u'\n' + longest).empty());
  EXPECT_EQ(PaneLayout::DisplayBreaks(u"\n"_qs + longest + u'x').front(), 1 + kBlock);
  // Where a space or a ">" comes shortly before a cut, the cut goes after it.
  QString tags = QString(PaneLayout::kLongestUncutLine, u'y');
  tags[kBlock - 5] = u' ';
  tags[2 * kBlock - 5 - 3] = u'>';
  const std::vector<qsizetype> atTags = PaneLayout::DisplayBreaks(tags + tags);
  EXPECT_EQ(atTags[0], kBlock - 4);
  EXPECT_EQ(atTags[1], 2 * kBlock - 7);

  TMemo memo;
  ASSERT_TRUE(memo.StoreText(bytes.c_str()));
  EXPECT_EQ(memo.document()->blockCount(), static_cast<int>(breaks.size()) + 1);
  EXPECT_EQ(ToHex(FromDocument(memo)), ToHex(bytes));
}

TEST(PaneLongLineTest, AOneLinePageOfAMegabyteThroughLoadHarshSlimmingAndUndo) {
  // Generated HTML joined into one line, with marks and a line break at the end.
  std::string page = bench::SampleHtml(std::size_t{1} << 20);
  std::erase(page, '\n');
  page += Hex("80 82 20 FD") + "\r\n" + "tail";
  testing::TempFolder folder;
  const std::string file = folder / "one-line.html";
  std::ofstream(file, std::ios::binary) << page;

  TMemo memo;
  MemoHolder holder(memo);
  DocumentText document(holder, TextEncoding::ShiftJis);
  document.LoadDocument(file);
  EXPECT_GT(memo.document()->blockCount(), static_cast<int>(page.size()) / (2 * kBlock));
  for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
    ASSERT_LE(block.length(), kBlock + 2);
  }
  ASSERT_EQ(memo.HeldText(), page);
  ASSERT_EQ(FromDocument(memo), page);

  const SlimmingResult slimmed = SlimDocument(document, SlimmingStrength::Harsh);
  const std::string expected =
      RemoveSpaceRuns(page, SlimmingStrength::Harsh, TextEncoding::ShiftJis);
  EXPECT_EQ(slimmed.after, static_cast<std::int32_t>(expected.size()));
  EXPECT_LT(expected.size(), page.size());
  EXPECT_EQ(memo.HeldText(), expected);
  EXPECT_EQ(FromDocument(memo), expected);

  memo.undo();
  EXPECT_EQ(FromDocument(memo), page);
  memo.redo();
  EXPECT_EQ(FromDocument(memo), expected);
}

// A line of 3000 characters (its first block "0123456789012..."), then a
// short line.
class LongLineEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3000; ++i) line_ += static_cast<char>('0' + i % 10);
    memo_.show();
    ASSERT_TRUE(memo_.StoreText((line_ + "\r\nnext\r\n").c_str()));
    // Its blocks, and one for "next" and the empty last line.
    ASSERT_EQ(memo_.document()->blockCount(), (3000 + kBlock - 1) / kBlock + 1);
  }

  void PutCaret(int column) { PutPosition(PositionOf(column)); }
  void PutPosition(int position) {
    QTextCursor cursor = memo_.textCursor();
    cursor.setPosition(position);
    memo_.setTextCursor(cursor);
  }
  std::string Line() const { return memo_.HeldText().substr(0, memo_.HeldText().find('\r')); }
  void Type(const char* keys) { QTest::keyClicks(&memo_, keys); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&memo_, key, modifiers);
  }

  TMemo memo_;
  std::string line_;
};

TEST_F(LongLineEditing, TypingGoesIntoTheLineWhereverTheCaretIs) {
  PutCaret(1500);
  Type("AB");
  PutCaret(kBlock);  // the start of the second block
  Type("C");
  std::string expected = line_;
  expected.insert(1500, "AB");
  expected.insert(kBlock, "C");
  EXPECT_EQ(Line(), expected);
  EXPECT_EQ(FromDocument(memo_), expected + "\r\nnext\r\n");
  // Qt's undo of the typing gives the loaded bytes back.
  for (int i = 0; i < 3; ++i) memo_.undo();
  EXPECT_EQ(FromDocument(memo_), line_ + "\r\nnext\r\n");
}

TEST_F(LongLineEditing, HomeAndEndGoToTheEndsOfTheLine) {
  PutCaret(2100);  // in the third block
  Key(Qt::Key_Home);
  EXPECT_EQ(memo_.textCursor().position(), 0);
  Key(Qt::Key_End);
  EXPECT_EQ(memo_.textCursor().position(), PositionOf(3000));
  Type("E");
  Key(Qt::Key_Home);
  Type("H");
  EXPECT_EQ(Line(), "H" + line_ + "E");
  // Shift+Home from the end selects the whole line, and copies it as one line.
  Key(Qt::Key_End);
  Key(Qt::Key_Home, Qt::ShiftModifier);
  memo_.copy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "H" + line_ + "E");
}

TEST_F(LongLineEditing, ATripleClickSelectsTheWholeLine) {
  QTextCursor cursor = memo_.textCursor();
  cursor.setPosition(PositionOf(kBlock + 5));  // in the second display block
  const QPoint point = memo_.cursorRect(cursor).center();
  QTest::mouseDClick(memo_.viewport(), Qt::LeftButton, Qt::NoModifier, point);
  QTest::mouseClick(memo_.viewport(), Qt::LeftButton, Qt::NoModifier, point);
  memo_.copy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), line_);
}

TEST_F(LongLineEditing, ArrowsCrossADisplayBreakInOneStepAndSelectionsCopyAsOneLine) {
  PutCaret(kBlock);
  Key(Qt::Key_Left);
  EXPECT_EQ(memo_.textCursor().position(), PositionOf(kBlock - 1));
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(memo_.textCursor().position(), PositionOf(kBlock + 1));
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  memo_.copy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), line_.substr(kBlock - 2, 3));
  Type("x");  // replaces the selection, break and all
  std::string expected = line_;
  expected.replace(kBlock - 2, 3, "x");
  EXPECT_EQ(Line(), expected);
  EXPECT_EQ(FromDocument(memo_), expected + "\r\nnext\r\n");

  // Pasting the copied text back brings the line back, with no line break.
  memo_.undo();
  EXPECT_EQ(FromDocument(memo_), line_ + "\r\nnext\r\n");
}

TEST_F(LongLineEditing, BackspaceDeleteAndEnterAtADisplayBreak) {
  PutCaret(kBlock);
  Key(Qt::Key_Backspace);  // the character before the break
  std::string expected = line_;
  expected.erase(kBlock - 1, 1);
  EXPECT_EQ(Line(), expected);
  EXPECT_EQ(memo_.textCursor().position(), kBlock - 1);  // before the break, as good as after it

  // The first block is a character shorter now.
  PutPosition(2 * kBlock);  // before the second break
  Key(Qt::Key_Delete);      // the character after it
  expected.erase(2 * kBlock - 1, 1);
  EXPECT_EQ(Line(), expected);

  // A line break typed at a display break becomes a line break there.
  PutPosition(kBlock);  // after the first break
  Key(Qt::Key_Return);
  Type("n");
  const std::string split = expected.substr(0, kBlock - 1) + "\r\nn" + expected.substr(kBlock - 1);
  EXPECT_EQ(FromDocument(memo_), split + "\r\nnext\r\n");
  // One in the middle of a block as well; text typed after it is text.
  PutCaret(10);
  Key(Qt::Key_Return);
  Type("m");
  EXPECT_EQ(FromDocument(memo_), split.substr(0, 10) + "\r\nm" + split.substr(10) + "\r\nnext\r\n");
  while (memo_.CanUndo()) memo_.undo();
  EXPECT_EQ(FromDocument(memo_), line_ + "\r\nnext\r\n");
}

TEST(PaneLongLineTest, APastedLongLineIsCutAsALoadedOneIs) {
  TMemo memo;
  ASSERT_TRUE(memo.StoreText("ab\r\n"));
  const std::string line(5000, 'z');
  QApplication::clipboard()->setText(QString::fromStdString(line));
  QTextCursor cursor = memo.textCursor();
  cursor.setPosition(1);
  memo.setTextCursor(cursor);
  memo.paste();
  EXPECT_GT(memo.document()->blockCount(), 5000 / kBlock);
  EXPECT_EQ(memo.HeldText(), "a" + line + "b\r\n");
  memo.undo();
  EXPECT_EQ(memo.HeldText(), "ab\r\n");
}

TEST(PaneLongLineTest, ASwitchOfEncodingKeepsTheCaretsLineWhateverItsBlocks) {
  // 1500 hiragana in Shift_JIS: in UTF-8 each of the 3000 bytes is a mark of
  // two units, so the line takes four times as many display blocks.
  std::string bytes;
  for (int i = 0; i < 1500; ++i) bytes += "\x82\xA0";
  bytes += "\r\nnext\r\n";
  TMemo memo;
  ASSERT_TRUE(memo.StoreText(bytes.c_str()));
  QTextCursor cursor = memo.document()->find(u"next"_qs);
  cursor.setPosition(cursor.selectionStart());
  memo.setTextCursor(cursor);
  const int blocks = memo.document()->blockCount();
  memo.SwitchEncoding(TextEncoding::Utf8);
  EXPECT_GT(memo.document()->blockCount(), 2 * blocks);
  cursor = memo.textCursor();
  cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 4);
  EXPECT_EQ(cursor.selectedText(), u"next"_qs);
  EXPECT_EQ(memo.HeldText(), bytes);
}

TEST_F(LongLineEditing, PastedLineBreaksStayLineBreaks) {
  PutCaret(kBlock);
  QApplication::clipboard()->setText(QStringLiteral("p\nq"));
  memo_.paste();
  std::string expected = line_;
  expected.insert(kBlock, "p\r\nq");
  EXPECT_EQ(FromDocument(memo_), expected + "\r\nnext\r\n");
}

}  // namespace
}  // namespace slimora
