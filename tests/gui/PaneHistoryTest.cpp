// The pane's history of whole-text replacements: its byte budget, what goes
// first, and the order in which Ctrl+Z and Ctrl+Y walk Qt's undo of the
// edits and the history behind it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTextDocument>

#include "platform/Memo.h"
#include "platform/PaneCodec.h"
#include "platform/PaneHistory.h"

namespace slimora {
namespace {

using platform::PaneEncoding;
using platform::PaneHistory;
using platform::TMemo;
constexpr std::size_t kMiB = std::size_t{1} << 20;

PaneHistory::Text Bytes(std::size_t size, char fill) {
  return {std::string(size, fill), PaneEncoding::ShiftJis};
}

// Which steps are left, oldest first, by the bytes they were filled with.
std::string Fills(const PaneHistory& history) {
  std::string fills;
  for (std::size_t i = 0; i < history.UndoSteps(); ++i) fills += history.UndoText(i).bytes.front();
  return fills;
}

TEST(PaneHistoryTest, OldestStepsGoFirstOnceTheBudgetIsFull) {
  PaneHistory history;
  for (char fill : std::string("abcde")) {
    history.Record(Bytes(20 * kMiB, fill), PaneHistory::Kind::kReplacement, 20 * kMiB);
  }
  // 64 MiB hold three texts of 20 MiB: a and b are gone.
  EXPECT_EQ(history.Bytes(), 60 * kMiB);
  EXPECT_EQ(Fills(history), "cde");

  // A current text larger than 64 MiB makes the budget its size.
  history.Record(Bytes(30 * kMiB, 'f'), PaneHistory::Kind::kReplacement, 80 * kMiB);
  EXPECT_EQ(history.Bytes(), 70 * kMiB);
  EXPECT_EQ(Fills(history), "def");
}

TEST(PaneHistoryTest, TheLastLoadOrSlimmingStaysUndoableOverTheBudget) {
  PaneHistory history;
  history.Record(Bytes(10 * kMiB, 'a'), PaneHistory::Kind::kReplacement, 1 * kMiB);
  history.Record(Bytes(100 * kMiB, 'b'), PaneHistory::Kind::kReplacement, 1 * kMiB);
  EXPECT_EQ(history.Bytes(), 100 * kMiB);
  EXPECT_EQ(Fills(history), "b");

  // Switches of the encoding after it do not push it out.
  history.Record(Bytes(1 * kMiB, 'c'), PaneHistory::Kind::kEncodingSwitch, 1 * kMiB);
  history.Record(Bytes(1 * kMiB, 'd'), PaneHistory::Kind::kEncodingSwitch, 1 * kMiB);
  EXPECT_EQ(history.Bytes(), 102 * kMiB);
  EXPECT_EQ(Fills(history), "bcd");
}

TEST(PaneHistoryTest, UndoneStepsAreRedoneInOrderUntilAnEdit) {
  PaneHistory history;
  history.Record({"one", PaneEncoding::ShiftJis}, PaneHistory::Kind::kReplacement, 3);
  history.Record({"two", PaneEncoding::Utf8}, PaneHistory::Kind::kEncodingSwitch, 5);
  PaneHistory::Text text = history.Undo({"three", PaneEncoding::EucJp});
  EXPECT_EQ(text.bytes, "two");
  EXPECT_EQ(text.encoding, PaneEncoding::Utf8);
  text = history.Undo(std::move(text));
  EXPECT_EQ(text.bytes, "one");
  EXPECT_FALSE(history.CanUndo());
  EXPECT_EQ(history.Bytes(), 8u);  // "two" and "three" to redo
  text = history.Redo(std::move(text));
  EXPECT_EQ(text.bytes, "two");
  history.DropRedo();
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.Bytes(), 3u);
}

TEST(PaneHistoryTest, CtrlZWalksEditsThenReplacementsAndRedoComesBack) {
  TMemo memo;
  memo.show();
  ASSERT_TRUE(memo.StoreText("start\r\n"));  // the first text is no step
  ASSERT_TRUE(memo.StoreText("loaded  text\r\n"));
  memo.moveCursor(QTextCursor::End);
  QTest::keyClicks(&memo, "x");
  ASSERT_TRUE(memo.StoreText("loaded text\r\nx"));  // a slimming
  memo.moveCursor(QTextCursor::End);
  QTest::keyClicks(&memo, "y");
  EXPECT_EQ(memo.History().Bytes(), std::string("start\r\nloaded  text\r\nx").size());

  const auto undo = [&] { QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier); };
  const auto redo = [&] {
    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  };
  undo();  // the typed y, in Qt's undo
  EXPECT_EQ(memo.HeldText(), "loaded text\r\nx");
  undo();  // the slimming: the text as it stood before it, edit included
  EXPECT_EQ(memo.HeldText(), "loaded  text\r\nx");
  EXPECT_EQ(memo.History().Bytes(), std::string("start\r\nloaded text\r\nx").size());
  undo();  // the load
  EXPECT_EQ(memo.HeldText(), "start\r\n");
  EXPECT_FALSE(memo.CanUndo());
  undo();
  EXPECT_EQ(memo.HeldText(), "start\r\n");

  QTest::keyClick(&memo, Qt::Key_Y, Qt::ControlModifier);  // redoes as Ctrl+Shift+Z
  EXPECT_EQ(memo.HeldText(), "loaded  text\r\nx");
  redo();
  EXPECT_EQ(memo.HeldText(), "loaded text\r\nx");
  EXPECT_FALSE(memo.CanRedo());

  // An edit after an undo ends what can be redone.
  undo();
  QTest::keyClicks(&memo, "z");
  EXPECT_FALSE(memo.CanRedo());
  EXPECT_EQ(memo.History().Bytes(), std::string("start\r\n").size());
  undo();
  EXPECT_EQ(memo.HeldText(), "loaded  text\r\nx");
}

TEST(PaneHistoryTest, ASwitchOfEncodingIsAStepWithTheEncodingBeforeIt) {
  TMemo memo;
  ASSERT_TRUE(memo.StoreText("start"));
  ASSERT_TRUE(memo.StoreText("\x82\xA0\r\n", PaneEncoding::ShiftJis));
  memo.SwitchEncoding(PaneEncoding::Utf8);
  EXPECT_EQ(memo.History().Bytes(), 5u + 4u);
  EXPECT_EQ(memo.HeldText(), "\x82\xA0\r\n");
  memo.undo();
  EXPECT_EQ(memo.Encoding(), PaneEncoding::ShiftJis);
  EXPECT_EQ(memo.toPlainText(), u"あ\n"_qs);
  memo.undo();
  EXPECT_EQ(memo.HeldText(), "start");
  memo.redo();
  memo.redo();
  EXPECT_EQ(memo.Encoding(), PaneEncoding::Utf8);
  EXPECT_EQ(memo.HeldText(), "\x82\xA0\r\n");
}

TEST(PaneHistoryTest, AReplacementLeavesNothingInQtsUndo) {
  TMemo memo;
  ASSERT_TRUE(memo.StoreText("a\r\n"));
  ASSERT_TRUE(memo.StoreText(std::string(100000, 'b').c_str()));
  EXPECT_FALSE(memo.document()->isUndoAvailable());
  EXPECT_EQ(memo.History().Bytes(), 3u);
  memo.undo();
  EXPECT_FALSE(memo.document()->isUndoAvailable());
  EXPECT_EQ(memo.HeldText(), "a\r\n");
  EXPECT_EQ(memo.History().Bytes(), 100000u);
}

TEST(PaneHistoryTest, TheContextMenusUndoAndRedoUseTheHistory) {
  TMemo memo;
  ASSERT_TRUE(memo.StoreText("one"));
  ASSERT_TRUE(memo.StoreText("two"));
  QMenu* menu = memo.createStandardContextMenu();
  memo.FitHistoryActions(menu);
  QAction* undo = menu->findChild<QAction*>(QStringLiteral("edit-undo"));
  QAction* redo = menu->findChild<QAction*>(QStringLiteral("edit-redo"));
  ASSERT_NE(undo, nullptr);
  ASSERT_NE(redo, nullptr);
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_FALSE(redo->isEnabled());
  undo->trigger();
  EXPECT_EQ(memo.HeldText(), "one");
  delete menu;

  menu = memo.createStandardContextMenu();
  memo.FitHistoryActions(menu);
  redo = menu->findChild<QAction*>(QStringLiteral("edit-redo"));
  ASSERT_TRUE(redo->isEnabled());
  redo->trigger();
  EXPECT_EQ(memo.HeldText(), "two");
  delete menu;
}

}  // namespace
}  // namespace slimora
