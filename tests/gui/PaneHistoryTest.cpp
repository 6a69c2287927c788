// The pane's history of whole-text replacements: its byte budget, what goes
// first, and the order in which Ctrl+Z and Ctrl+Y walk Qt's undo of the
// edits and the history behind it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTextDocument>
#include <string>
#include <vector>

#include "pane/PaneCodec.h"
#include "pane/PaneHistory.h"
#include "platform/Memo.h"

namespace slimora {
namespace {

using platform::TMemo;
// Types `text` at the end as one step of Qt's undo.
void TypeAtEnd(TMemo& memo, const char* text) {
  memo.moveCursor(QTextCursor::End);
  const int steps = memo.document()->availableUndoSteps();
  QTest::keyClicks(&memo, text);
  ASSERT_EQ(memo.document()->availableUndoSteps(), steps + 1) << "typing is one step";
}

// Mended: undo and redo in any order over a slimming with typed edits before
// and after it give every state back byte for byte. Redoing past the
// slimming lost the edits typed after it, and the edits typed before it could
// no longer be undone once the slimming was. Every sequence of seven presses
// of Ctrl+Z and Ctrl+Y is walked against the stack of the states made.
TEST(PaneHistoryTest, AnyUndoAndRedoOverEditsAndASlimmingGivesEachStateBack) {
  for (unsigned sequence = 0; sequence < (1U << 7); ++sequence) {
    SCOPED_TRACE(sequence);
    TMemo memo;
    memo.show();
    ASSERT_TRUE(memo.LoadText("loaded  page\r\n", TextEncoding::ShiftJis));
    std::vector<std::string> states{memo.HeldText()};
    TypeAtEnd(memo, "typed  before");
    states.push_back(memo.HeldText());
    ASSERT_TRUE(memo.StoreText("loadedpage\r\ntypedbefore"));  // a slimming
    states.push_back(memo.HeldText());
    TypeAtEnd(memo, "after");
    states.push_back(memo.HeldText());
    ASSERT_EQ(states.back(), "loadedpage\r\ntypedbeforeafter");

    std::size_t at = states.size() - 1;
    for (unsigned press = 0; press < 7; ++press) {
      if ((sequence >> press & 1U) != 0) {
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        if (at > 0) --at;
      } else {
        QTest::keyClick(&memo, Qt::Key_Y, Qt::ControlModifier);
        if (at + 1 < states.size()) ++at;
      }
      ASSERT_EQ(memo.HeldText(), states[at]) << "after press " << press + 1;
      EXPECT_EQ(memo.CanUndo(), at > 0);
      EXPECT_EQ(memo.CanRedo(), at + 1 < states.size());
    }
  }
}

TEST(PaneHistoryTest, AnEditAfterAnUndoEndsWhatCanBeRedone) {
  TMemo memo;
  memo.show();
  ASSERT_TRUE(memo.LoadText("loaded  text\r\n", TextEncoding::ShiftJis));
  ASSERT_TRUE(memo.StoreText("loaded text\r\n"));
  TypeAtEnd(memo, "y");
  memo.undo();
  memo.undo();
  EXPECT_EQ(memo.HeldText(), "loaded  text\r\n");
  EXPECT_EQ(memo.History().RedoSteps(), 2u);  // the slimming, then the typed y
  TypeAtEnd(memo, "z");
  EXPECT_FALSE(memo.CanRedo());
  EXPECT_EQ(memo.History().Bytes(), 0u);
  memo.undo();
  EXPECT_EQ(memo.HeldText(), "loaded  text\r\n");
  EXPECT_FALSE(memo.CanUndo());
}

// A load starts the history anew, also when the pane holds its text already:
// nothing before it can be undone, nor the load itself.
TEST(PaneHistoryTest, ALoadIsNoStepAndEndsTheHistoryBeforeIt) {
  for (const bool same : {false, true}) {
    SCOPED_TRACE(same ? "the text held" : "another text");
    TMemo memo;
    ASSERT_TRUE(memo.LoadText("first\r\n", TextEncoding::ShiftJis));
    ASSERT_TRUE(memo.StoreText("slimmed\r\n"));
    TypeAtEnd(memo, "typed");
    memo.undo();  // the typed text is left to redo
    const std::string second = same ? "slimmed\r\n" : "second\r\n";
    ASSERT_TRUE(memo.LoadText(second, TextEncoding::ShiftJis));
    EXPECT_FALSE(memo.CanUndo());
    EXPECT_FALSE(memo.CanRedo());
    EXPECT_EQ(memo.History().Bytes(), 0u);
    memo.undo();
    memo.redo();
    EXPECT_EQ(memo.HeldText(), second);
  }
  // Too large: refused, and the history stays.
  TMemo memo;
  ASSERT_TRUE(memo.LoadText("first", TextEncoding::ShiftJis));
  ASSERT_TRUE(memo.StoreText("second"));
  memo.SetCapacity(6);
  EXPECT_FALSE(memo.LoadText("seventh", TextEncoding::Utf8));
  EXPECT_EQ(memo.HeldText(), "second");
  EXPECT_EQ(memo.Encoding(), TextEncoding::ShiftJis);
  memo.undo();
  EXPECT_EQ(memo.HeldText(), "first");
}

TEST(PaneHistoryTest, ASwitchOfEncodingIsAStepWithTheEncodingBeforeIt) {
  TMemo memo;
  ASSERT_TRUE(memo.StoreText("start"));
  ASSERT_TRUE(memo.StoreText("\x82\xA0\r\n", TextEncoding::ShiftJis));
  memo.SwitchEncoding(TextEncoding::Utf8);
  EXPECT_EQ(memo.History().Bytes(), 5u + 4u);
  EXPECT_EQ(memo.HeldText(), "\x82\xA0\r\n");
  memo.undo();
  EXPECT_EQ(memo.Encoding(), TextEncoding::ShiftJis);
  EXPECT_EQ(memo.toPlainText(), u"あ\n"_qs);
  memo.undo();
  EXPECT_EQ(memo.HeldText(), "start");
  memo.redo();
  memo.redo();
  EXPECT_EQ(memo.Encoding(), TextEncoding::Utf8);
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
