// The pane as the holder of the bytes: what it holds, how a new text
// replaces it, and the switch of the encoding it is read in.
#include "pane/Pane.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstring>
#include <optional>

#include "pane/DocumentLayout.h"
#include "pane/PaneMarks.h"

namespace slimora::pane {

Pane::Pane(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  highlighter_ = MakeMarkHighlighter(this, [this]() -> const PaneCodec& { return Codec(); });
  // An edit after an undo of a replacement: there is nothing to redo. Taken
  // from Qt's undo, since contentsChange also comes with changes of format
  // that are no edit.
  connect(document(), &QTextDocument::undoCommandAdded, this, [this] { history_.DropRedo(); });
  connect(document(), &QTextDocument::contentsChange, this, [this](int at, int removed, int added) {
    if (replacing_ || (removed == 0 && added == 0)) return;
    heldValid_ = false;
    // Typed or pasted marks get their tint too.
    if (added != 0 && highlighter_->document() == nullptr) {
      QTextCursor inserted(document());
      inserted.setPosition(at);
      inserted.setPosition(std::min(at + added, document()->characterCount() - 1),
                           QTextCursor::KeepAnchor);
      if (HasMarks(inserted.selectedText())) HighlightMarks(true);
    }
  });
}

const std::string& Pane::Held() const {
  if (!heldValid_) {
    held_ = Codec().Encode(displayBreaks_ ? PaneLayout::LogicalText(*document())
                                          : document()->toRawText());
    heldValid_ = true;
  }
  return held_;
}

std::string Pane::HeldText() const { return Held(); }

std::size_t Pane::HeldLength() const { return Held().size(); }

bool Pane::HoldsText(std::string_view text) const { return Held() == text; }

bool Pane::HoldsText(std::string_view text, TextEncoding encoding) const {
  return encoding == encoding_ && HoldsText(text);
}

std::string Pane::TakeHeld() {
  Held();
  heldValid_ = false;
  return std::move(held_);
}

bool Pane::StoreText(const char* text) { return StoreText(text, encoding_); }

bool Pane::StoreText(const char* text, TextEncoding encoding) {
  const std::size_t length = std::strlen(text);
  if (length > capacity_) return false;
  Store(std::string(text, length), encoding);
  return true;
}

bool Pane::StoreText(std::string text, TextEncoding encoding) {
  // The bytes before the text's end: the first NUL, as from a C string, or
  // in UTF-16 the first U+0000 unit.
  text.resize(TextEnd(text, encoding));
  if (text.size() > capacity_) return false;
  Store(std::move(text), encoding);
  return true;
}

bool Pane::LoadText(std::string text, TextEncoding encoding) {
  text.resize(TextEnd(text, encoding));
  if (text.size() > capacity_) return false;
  // The history goes before the file's text comes, so that its bytes are
  // freed first.
  history_.Clear();
  stored_ = true;
  if (HoldsText(text, encoding)) {
    document()->clearUndoRedoStacks();
  } else {
    Show(std::move(text), encoding);  // empties Qt's undo too
  }
  return true;
}

void Pane::Store(std::string text, TextEncoding encoding) {
  if (!stored_) {
    Show(std::move(text), encoding);
    stored_ = true;
    return;
  }
  const std::size_t length = text.size();
  const TextEncoding before = encoding_;
  std::string replaced = TakeHeld();
  // Edits typed since the last replacement are one step before this one, so
  // that undoing the replacement gives the text with them, and the next undo
  // the text without them.
  std::optional<std::string> unedited = TakeAtEndOfQtUndo(true, replaced);
  Show(std::move(text), encoding);
  if (unedited) history_.Record({std::move(*unedited), before}, PaneHistory::Kind::kEdits, length);
  history_.Record({std::move(replaced), before}, PaneHistory::Kind::kReplacement, length);
}

void Pane::SwitchEncoding(TextEncoding encoding) {
  if (encoding == encoding_) return;
  std::string bytes = HeldText();
  const TextEncoding before = encoding_;
  const std::size_t length = bytes.size();
  // The lines stay where they were (a line break reads the same in every
  // byte encoding but after a lead byte), so the view and the caret's line
  // stay; between a byte encoding and UTF-16 they are other lines, and the
  // caret goes to the same line number as far as there is one.
  const int line = PaneLayout::LineNumber(*document(), textCursor().position());
  const int down = verticalScrollBar()->value(), across = horizontalScrollBar()->value();
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  // The history keeps the bytes as they were read before, since the user may
  // edit them in the new encoding; edits typed before are a step of their own.
  PaneHistory::Text replaced{TakeHeld(), before};
  std::optional<std::string> unedited = TakeAtEndOfQtUndo(true, replaced.bytes);
  Show(std::move(bytes), encoding);
  if (unedited) history_.Record({std::move(*unedited), before}, PaneHistory::Kind::kEdits, length);
  history_.Record(std::move(replaced), PaneHistory::Kind::kEncodingSwitch, length);
  QTextCursor caret(document());
  caret.setPosition(PaneLayout::LinePosition(*document(), line));
  setTextCursor(caret);
  verticalScrollBar()->setValue(down);
  horizontalScrollBar()->setValue(across);
  setUpdatesEnabled(updates);
}

void Pane::Show(std::string bytes, TextEncoding encoding) {
  encoding_ = encoding;
  ReplaceAll(bytes);
  held_ = std::move(bytes);
  heldValid_ = true;
}

void Pane::SetRedraw(bool on) {
  setUpdatesEnabled(on);
  if (on) viewport()->update();
}

}  // namespace slimora::pane
