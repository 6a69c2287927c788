// Short lines, put together into blocks with line separators between them:
// the bytes stay the same whatever the grouping, and the caret, the keys,
// triple clicks, copies and the scroll bar work by lines, not by blocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "pane/DocumentLayout.h"
#include "pane/PaneCodec.h"
#include "platform/Memo.h"

namespace slimora {
namespace {

using pane::PaneCodec;
namespace PaneLayout = pane::PaneLayout;
using platform::TMemo;

constexpr QChar kSeparator(PaneLayout::kLineSeparator);

// A random text of short, empty, long and mark-holding lines.
std::string RandomLines(std::mt19937& random) {
  std::string bytes;
  const int lines = std::uniform_int_distribution<int>(1, 120)(random);
  for (int line = 0; line < lines; ++line) {
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
      case 0:
        break;  // empty
      case 1:
        bytes.append(std::uniform_int_distribution<std::size_t>(1025, 4000)(random), 'L');
        break;
      case 2:
        bytes += "\x82\xA0\n\x81";  // a lone LF and a stray lead byte: marks
        break;
      default:
        bytes.append(std::uniform_int_distribution<std::size_t>(1, 300)(random), 's');
    }
    if (line + 1 < lines || random() % 2 == 0) bytes += "\r\n";
  }
  return bytes;
}

TEST(PaneLinesTest, EveryBlockHasTheLinesItWasCountedForAndTheBytesStay) {
  std::mt19937 random(2028);
  for (int round = 0; round < 40; ++round) {
    const std::string bytes = RandomLines(random);
    TMemo memo;
    ASSERT_TRUE(memo.StoreText(bytes.c_str()));
    const QTextDocument& document = *memo.document();
    const QString decoded = PaneCodec::ShiftJis().Decode(bytes);
    QString grouped = decoded;
    const std::vector<std::uint8_t> lines =
        PaneLayout::GroupLines(grouped, PaneLayout::DisplayBreaks(decoded));
    ASSERT_EQ(document.blockCount(), static_cast<int>(lines.size())) << round;
    int blockNumber = 0;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
      const int separators = static_cast<int>(block.text().count(kSeparator));
      EXPECT_EQ(separators + 1, lines[blockNumber]) << round << " block " << blockNumber;
      EXPECT_EQ(block.lineCount(), lines[blockNumber]) << round << " block " << blockNumber;
      ++blockNumber;
    }
    // What the scroll bar counts: a line of each display block.
    EXPECT_EQ(document.lineCount(), std::accumulate(lines.begin(), lines.end(), 0)) << round;
    EXPECT_EQ(PaneCodec::ShiftJis().Encode(PaneLayout::LogicalText(document)), bytes) << round;
  }
}

// The decoded parts go into Qt's document without Qt reading them for line
// breaks: the blocks, their texts and their formats are those Qt makes of
// the same text when it reads it itself, display breaks and empty lines
// included.
TEST(PaneLinesTest, PartsGoInAsQtPutsInTheirText) {
  std::mt19937 random(2029);
  for (int round = 0; round < 40; ++round) {
    std::string bytes = RandomLines(random);
    if (round % 4 == 0) bytes.insert(0, "\r\n\r\n");
    QString text = PaneCodec::ShiftJis().Decode(bytes);
    const std::vector<qsizetype> breaks = PaneLayout::DisplayBreaks(text);
    PaneLayout::GroupLines(text, breaks);
    QTextDocument known, read;
    QTextCursor intoKnown(&known), intoRead(&read);
    PaneLayout::Fill(intoKnown, PaneLayout::CutForFill(text, breaks));
    PaneLayout::Fill(intoRead, text, breaks);
    EXPECT_EQ(intoKnown.position(), intoRead.position()) << round;
    ASSERT_EQ(known.toRawText(), read.toRawText()) << round;
    ASSERT_EQ(known.blockCount(), read.blockCount()) << round;
    for (QTextBlock a = known.firstBlock(), b = read.firstBlock(); a.isValid();
         a = a.next(), b = b.next()) {
      EXPECT_EQ(a.position(), b.position()) << round;
      EXPECT_EQ(a.text(), b.text()) << round << " block " << a.blockNumber();
      EXPECT_EQ(a.charFormat(), b.charFormat()) << round << " block " << a.blockNumber();
      EXPECT_EQ(a.blockFormat(), b.blockFormat()) << round << " block " << a.blockNumber();
      EXPECT_EQ(PaneLayout::ContinuesLine(a), PaneLayout::ContinuesLine(b)) << round;
    }
  }
}

// A text larger than a piece of decoding: the blocks still hold whole lines,
// no more of them than a group takes, each counted, and the bytes stay.
TEST(PaneLinesTest, ATextGoesInPieceByPieceWithItsLinesCounted) {
  std::mt19937 random(256);
  std::string bytes;
  while (bytes.size() < (std::size_t{3} << 20)) bytes += RandomLines(random);
  TMemo memo;
  ASSERT_TRUE(memo.StoreText(bytes.c_str()));
  const QTextDocument& document = *memo.document();
  int lineBreaks = 0;
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    const int lines = static_cast<int>(block.text().count(kSeparator)) + 1;
    ASSERT_LE(lines, PaneLayout::kGroupLines);
    ASSERT_EQ(block.lineCount(), lines) << block.blockNumber();
    lineBreaks += lines - 1;
    if (block.next().isValid() && !PaneLayout::EndsInDisplayBreak(block)) ++lineBreaks;
  }
  EXPECT_EQ(lineBreaks, PaneCodec::ShiftJis().Decode(bytes).count(u'\n'));
  EXPECT_EQ(PaneCodec::ShiftJis().Encode(PaneLayout::LogicalText(document)), bytes);
}

// 100 lines "line 0" to "line 99", and the empty last line.
class GroupedLines : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 100; ++i) bytes_ += "line " + std::to_string(i) + "\r\n";
    memo_.resize(300, 200);
    memo_.show();
    ASSERT_TRUE(memo_.StoreText(bytes_.c_str()));
    ASSERT_LT(memo_.document()->blockCount(), 10);
  }

  // Where `column` of `line` is, and the line and column of the caret.
  int At(int line, int column) const {
    return PaneLayout::LinePosition(*memo_.document(), line) + column;
  }
  void PutCaret(int line, int column) {
    QTextCursor cursor = memo_.textCursor();
    cursor.setPosition(At(line, column));
    memo_.setTextCursor(cursor);
  }
  int CaretLine() const {
    return PaneLayout::LineNumber(*memo_.document(), memo_.textCursor().position());
  }
  int CaretColumn() const { return memo_.textCursor().position() - At(CaretLine(), 0); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&memo_, key, modifiers);
  }
  std::string Lines(int from, int to) const {
    std::string lines;
    for (int i = from; i < to; ++i) lines += "line " + std::to_string(i) + "\r\n";
    return lines;
  }

  TMemo memo_;
  std::string bytes_;
};

TEST_F(GroupedLines, TheScrollBarCountsLinesNotBlocks) {
  EXPECT_EQ(memo_.document()->lineCount(), 101);
  QScrollBar* bar = memo_.verticalScrollBar();
  EXPECT_NEAR(bar->maximum() + bar->pageStep(), 101, 1);

  // A new font lays every block out again, and so does a new width: the
  // lines stay counted, and the view stays where it was.
  bar->setValue(40);
  QFont larger = memo_.font();
  larger.setPointSize(larger.pointSize() + 4);
  memo_.setFont(larger);
  EXPECT_EQ(memo_.document()->lineCount(), 101);
  EXPECT_EQ(bar->value(), 40);
  memo_.resize(360, 200);
  EXPECT_EQ(memo_.document()->lineCount(), 101);
  EXPECT_EQ(bar->value(), 40);
  EXPECT_NEAR(bar->maximum() + bar->pageStep(), 101, 1);
}

TEST_F(GroupedLines, TheCaretKeysWorkByLines) {
  PutCaret(20, 3);  // inside a block of grouped lines
  Key(Qt::Key_End);
  EXPECT_EQ(memo_.textCursor().position(), At(20, 7));
  Key(Qt::Key_Home, Qt::ShiftModifier);
  memo_.copy();
  EXPECT_EQ(QApplication::clipboard()->text(), u"line 20"_qs);
  PutCaret(20, 3);
  Key(Qt::Key_Down);
  EXPECT_EQ(CaretLine(), 21);
  EXPECT_EQ(CaretColumn(), 3);
  Key(Qt::Key_Up);
  Key(Qt::Key_Up);
  EXPECT_EQ(CaretLine(), 19);
  EXPECT_EQ(CaretColumn(), 3);
  // The last line of a block and the first of the next.
  const int first = PaneLayout::kGroupLines;
  PutCaret(first - 1, 0);
  Key(Qt::Key_End);
  Key(Qt::Key_Right);
  EXPECT_EQ(CaretLine(), first);
  EXPECT_EQ(CaretColumn(), 0);
  Key(Qt::Key_End);
  EXPECT_EQ(memo_.textCursor().position(), At(first, 7));
}

TEST_F(GroupedLines, EditingAtALineSeparatorGivesTheBytesOfLines) {
  PutCaret(21, 0);
  Key(Qt::Key_Backspace);  // joins lines 20 and 21
  PutCaret(30, 7);         // now "line 31"'s end
  Key(Qt::Key_Delete);     // joins it with "line 32"
  PutCaret(5, 4);
  Key(Qt::Key_Return);
  PutCaret(2, 4);
  Key(Qt::Key_Return, Qt::ShiftModifier);
  const std::string expected = Lines(0, 2) + "line\r\n 2\r\n" + Lines(3, 5) + "line\r\n 5\r\n" +
                               Lines(6, 20) + "line 20line 21\r\n" + Lines(22, 31) +
                               "line 31line 32\r\n" + Lines(33, 100);
  EXPECT_EQ(memo_.HeldText(), expected);
  while (memo_.CanUndo()) memo_.undo();
  EXPECT_EQ(memo_.HeldText(), bytes_);
}

TEST_F(GroupedLines, ATripleClickSelectsTheLineAndCopiesGiveLineBreaks) {
  QTextCursor cursor = memo_.textCursor();
  cursor.setPosition(At(5, 2));
  const QPoint point = memo_.cursorRect(cursor).center();
  QTest::mouseDClick(memo_.viewport(), Qt::LeftButton, Qt::NoModifier, point);
  QTest::mouseClick(memo_.viewport(), Qt::LeftButton, Qt::NoModifier, point);
  EXPECT_EQ(memo_.textCursor().selectedText(), u"line 5"_qs);
  EXPECT_EQ(memo_.verticalScrollBar()->value(), 0) << "the view stays";

  // Across blocks: plain text with "\n", the pane's own bytes with CR LF.
  const int from = PaneLayout::kGroupLines - 2, to = PaneLayout::kGroupLines + 2;
  ASSERT_NE(memo_.document()->findBlock(At(from, 0)), memo_.document()->findBlock(At(to, 0)));
  cursor.setPosition(At(from, 0));
  cursor.setPosition(At(to, 0), QTextCursor::KeepAnchor);
  memo_.setTextCursor(cursor);
  memo_.copy();
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  QString plain;
  for (int i = from; i < to; ++i) plain += u"line %1\n"_qs.arg(i);
  EXPECT_EQ(copied->text(), plain);
  const QByteArray own = copied->data(QString::fromLatin1(TMemo::kBytesMimeType));
  EXPECT_EQ(own.toStdString(), "Shift_JIS\n" + Lines(from, to));
}

}  // namespace
}  // namespace slimora
