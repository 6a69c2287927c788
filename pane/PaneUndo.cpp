// Undo and redo: Qt's undo of the edits since the last replacement of the
// whole text, then the pane's history of replacements behind it.
#include <QAction>
#include <QMenu>
#include <QTextDocument>
#include <optional>

#include "pane/Pane.h"

namespace slimora::pane {

std::optional<std::string> Pane::TakeAtEndOfQtUndo(bool back, std::string_view from) {
  QTextDocument* shown = document();
  if (back ? !shown->isUndoAvailable() : !shown->isRedoAvailable()) return std::nullopt;
  // No tint and no layout of lines matter for a text that is about to go.
  replacing_ = true;
  HighlightMarks(false);
  while (back ? shown->isUndoAvailable() : shown->isRedoAvailable()) {
    if (back) {
      shown->undo();
    } else {
      shown->redo();
    }
  }
  replacing_ = false;
  heldValid_ = false;
  std::string bytes = TakeHeld();
  if (bytes == from) return std::nullopt;
  return bytes;
}

bool Pane::CanUndo() const { return document()->isUndoAvailable() || history_.CanUndo(); }

bool Pane::CanRedo() const { return document()->isRedoAvailable() || history_.CanRedo(); }

void Pane::undo() {
  if (document()->isUndoAvailable()) {
    QPlainTextEdit::undo();
  } else if (history_.CanUndo()) {
    // Qt's redo of the edits undone here goes with the document: the text
    // with them is kept as the step redone after this text.
    std::string current = TakeHeld();
    if (std::optional<std::string> edited = TakeAtEndOfQtUndo(false, current))
      history_.KeepUndoneEdits({std::move(*edited), encoding_});
    PaneHistory::Text previous = history_.Undo({std::move(current), encoding_});
    Show(std::move(previous.bytes), previous.encoding);
  }
}

void Pane::redo() {
  if (document()->isRedoAvailable()) {
    QPlainTextEdit::redo();
  } else if (history_.CanRedo()) {
    PaneHistory::Text next = history_.Redo({TakeHeld(), encoding_});
    Show(std::move(next.bytes), next.encoding);
  }
}

void Pane::FitHistoryActions(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    const bool undoing = action->objectName() == QLatin1String("edit-undo");
    if (!undoing && action->objectName() != QLatin1String("edit-redo")) continue;
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, undoing ? &Pane::undo : &Pane::redo);
    action->setEnabled(undoing ? CanUndo() : CanRedo());
  }
}

}  // namespace slimora::pane
