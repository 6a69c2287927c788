/*
 * Keeps whole texts on an undo and a redo stack, nearest step at the back, with bytes_ as the sum
 * of both. Undo and Redo pop one text and push the caller's current one onto the other stack. Trim
 * then drops steps from the front to fit a budget.
 */
#include "pane/PaneHistory.h"

#include <algorithm>

namespace slimora::pane {

void PaneHistory::Record(Text replaced, Kind kind, std::size_t currentSize) {
  DropRedo();
  bytes_ += replaced.bytes.size();
  undo_.push_back({std::move(replaced), kind});
  Trim(currentSize);
}

// Needs a non-empty undo stack; Pane::undo checks CanUndo first.
PaneHistory::Text PaneHistory::Undo(Text current) {
  Step step = std::move(undo_.back());
  undo_.pop_back();
  bytes_ -= step.text.bytes.size();
  const std::size_t size = step.text.bytes.size();
  bytes_ += current.bytes.size();
  redo_.push_back({std::move(current), step.kind});
  // The text being returned becomes the current one, so its size sets the budget.
  Trim(size);
  return std::move(step.text);
}

// Called before Undo, which pushes its text on top, so these edits are redone second.
void PaneHistory::KeepUndoneEdits(Text edited) {
  bytes_ += edited.bytes.size();
  redo_.push_back({std::move(edited), Kind::kEdits});
}

PaneHistory::Text PaneHistory::Redo(Text current) {
  Step step = std::move(redo_.back());
  redo_.pop_back();
  bytes_ -= step.text.bytes.size();
  const std::size_t size = step.text.bytes.size();
  bytes_ += current.bytes.size();
  undo_.push_back({std::move(current), step.kind});
  Trim(size);
  return std::move(step.text);
}

void PaneHistory::DropRedo() {
  for (const Step& step : redo_) bytes_ -= step.text.bytes.size();
  redo_.clear();
}

void PaneHistory::Clear() {
  undo_.clear();
  redo_.clear();
  bytes_ = 0;
}

void PaneHistory::Trim(std::size_t currentSize) {
  const std::size_t budget = Budget(currentSize);
  // Undo steps from the oldest on, up to the newest slimming.
  const auto newestReplacement = std::find_if(undo_.rbegin(), undo_.rend(), [](const Step& step) {
    return step.kind == Kind::kReplacement;
  });
  // With five steps and the newest replacement at index 2, this gives 3 - 1 = 2, so only indexes 0
  // and 1 may go.
  std::size_t droppable = newestReplacement == undo_.rend()
                              ? (undo_.empty() ? 0 : undo_.size() - 1)
                              : static_cast<std::size_t>(undo_.rend() - newestReplacement) - 1;
  while (bytes_ > budget && droppable > 0) {
    bytes_ -= undo_.front().text.bytes.size();
    undo_.pop_front();
    --droppable;
  }
  // Then redo steps from the furthest on.
  while (bytes_ > budget && redo_.size() > 1) {
    bytes_ -= redo_.front().text.bytes.size();
    redo_.pop_front();
  }
}

}  // namespace slimora::pane
