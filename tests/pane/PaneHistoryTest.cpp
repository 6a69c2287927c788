// The pane's history of whole-text replacements on its own: its byte budget,
// what goes first, and the order of its undo and redo steps.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

#include "pane/PaneHistory.h"

namespace slimora {
namespace {

using pane::PaneHistory;
constexpr std::size_t kMiB = std::size_t{1} << 20;

PaneHistory::Text Bytes(std::size_t size, char fill) {
  return {std::string(size, fill), TextEncoding::ShiftJis};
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

TEST(PaneHistoryTest, TheLastSlimmingStaysUndoableOverTheBudget) {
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
  history.Record({"one", TextEncoding::ShiftJis}, PaneHistory::Kind::kReplacement, 3);
  history.Record({"two", TextEncoding::Utf8}, PaneHistory::Kind::kEncodingSwitch, 5);
  PaneHistory::Text text = history.Undo({"three", TextEncoding::EucJp});
  EXPECT_EQ(text.bytes, "two");
  EXPECT_EQ(text.encoding, TextEncoding::Utf8);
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

}  // namespace
}  // namespace slimora
