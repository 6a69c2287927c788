// The pane's history of whole-text replacements (slimmings, switches of the
// encoding), kept as the bytes each one replaced. Qt's own undo only covers
// the edits since the last replacement: the pane's document is emptied
// without undo for each replacement, so that the text it replaced costs its
// bytes here and nothing in the document. The edits Qt's undo held when its
// document was emptied become one step here, by the bytes before and after
// them. A load starts the history anew: nothing before it belongs to the file
// the pane then holds.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "pane/PaneCodec.h"

namespace slimora::pane {

class PaneHistory {
 public:
  enum class Kind {
    kReplacement,     // a slimming
    kEncodingSwitch,  // the same bytes read in another encoding
    kEdits,           // the edits typed between two replacements, as one step
  };

  // A text the pane held: its bytes and the encoding it was read in.
  struct Text {
    std::string bytes;
    TextEncoding encoding = TextEncoding::ShiftJis;
  };

  // The budget never falls below this many bytes of kept texts.
  static constexpr std::size_t kMinimumBudget = std::size_t{64} << 20;

  // Records that `replaced` gave way to a text of `currentSize` bytes. Steps
  // that could be redone are gone.
  void Record(Text replaced, Kind kind, std::size_t currentSize);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // The text before the newest replacement; `current` becomes redoable.
  Text Undo(Text current);
  // Before an Undo from a text whose edits were undone in Qt's undo: `edited`,
  // the text with those edits, is redone right after `current`.
  void KeepUndoneEdits(Text edited);
  // The text the last undone replacement gave; `current` becomes undoable.
  Text Redo(Text current);
  // An edit after an undo: what was undone can no longer be redone.
  void DropRedo();
  void Clear();

  // Bytes of all kept texts.
  std::size_t Bytes() const { return bytes_; }
  // The budget for a current text of `currentSize` bytes.
  static std::size_t Budget(std::size_t currentSize) {
    return currentSize > kMinimumBudget ? currentSize : kMinimumBudget;
  }
  std::size_t UndoSteps() const { return undo_.size(); }
  // The text the i-th undo step brings back, the oldest first.
  const Text& UndoText(std::size_t i) const { return undo_[i].text; }
  std::size_t RedoSteps() const { return redo_.size(); }

 private:
  struct Step {
    Text text;
    Kind kind;
  };

  // Drops the oldest steps until the kept bytes fit the budget, but keeps
  // the newest slimming undoable, and the next redo step.
  void Trim(std::size_t currentSize);

  std::deque<Step> undo_;  // oldest first
  std::deque<Step> redo_;  // furthest first
  std::size_t bytes_ = 0;
};

}  // namespace slimora::pane
