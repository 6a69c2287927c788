// Keys and clicks whose meaning on the pane's lines differs from Qt's: undo
// and redo keys, the ends of a line across its blocks, display breaks, and
// the triple click that selects a line.
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "pane/DocumentLayout.h"
#include "pane/Pane.h"

namespace slimora::pane {

void Pane::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Y redoes as Ctrl+Shift+Z does: many of the program's users come from
  // a platform where it is the redo key.
  if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier) {
    QKeyEvent redo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    keyPressEvent(&redo);
    event->setAccepted(redo.isAccepted());
    return;
  }
  // Undo and redo through the pane's history, behind Qt's undo of the edits.
  if (event->matches(QKeySequence::Undo)) {
    undo();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Redo)) {
    redo();
    event->accept();
    return;
  }
  if (KeyToLineEnds(event) || (displayBreaks_ && KeyAcrossDisplayBreaks(event)) ||
      KeyBackOverEscape(event)) {
    event->accept();
    return;
  }
  const int from = textCursor().position();
  const QString typed = event->text();
  if (!typed.isEmpty() && typed.front().unicode() >= 0x20 && typed.front().unicode() != 0x7F) {
    // Text typed right after a display break must not take the break's format.
    if (displayBreaks_ && PaneLayout::AfterDisplayBreak(textCursor()))
      setCurrentCharFormat(PaneLayout::TextFormat());
    const QString kept = Codec().Representable(typed);
    if (kept != typed) {
      insertPlainText(kept);
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
  if (displayBreaks_) StepOverDisplayBreak(from, event->modifiers() & Qt::ShiftModifier);
}

bool Pane::KeyToLineEnds(QKeyEvent* event) {
  const bool toStart = event->matches(QKeySequence::MoveToStartOfLine),
             selectToStart = event->matches(QKeySequence::SelectStartOfLine);
  const bool toEnd = event->matches(QKeySequence::MoveToEndOfLine),
             selectToEnd = event->matches(QKeySequence::SelectEndOfLine);
  if (!toStart && !selectToStart && !toEnd && !selectToEnd) return false;
  QTextCursor cursor = textCursor();
  const int at =
      toStart || selectToStart ? PaneLayout::LineStart(cursor) : PaneLayout::LineEnd(cursor);
  cursor.setPosition(
      at, selectToStart || selectToEnd ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  setTextCursor(cursor);
  return true;
}

bool Pane::KeyBackOverEscape(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
  QTextCursor cursor = textCursor();
  if (event->key() != Qt::Key_Backspace || !plain || cursor.hasSelection()) return false;
  const QTextDocument& shown = *document();
  const auto onlyEscapes = [&](const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
      if (!text[i].isHighSurrogate() ||
          !Codec().IsEscape(QChar::surrogateToUcs4(text[i], text[i + 1])))
        return false;
    }
    return text.size() % 2 == 0;
  };
  const int at = cursor.position();
  if (at < 2) return false;
  const QChar before[2] = {shown.characterAt(at - 2), shown.characterAt(at - 1)};
  if (!onlyEscapes(QString(before, 2))) return false;
  // An escape code point belongs to the character before it, as Qt's cursor
  // moves: Backspace deletes that character with it, where Qt would delete
  // the invisible code point alone. One with no character before it in its
  // line goes with the line break before it.
  cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
  while (onlyEscapes(cursor.selectedText()) &&
         cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor)) {
  }
  cursor.removeSelectedText();
  setTextCursor(cursor);
  ensureCursorVisible();
  return true;
}

bool Pane::KeyAcrossDisplayBreaks(QKeyEvent* event) {
  QTextCursor cursor = textCursor();
  const bool plain = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
  if (event->key() == Qt::Key_Backspace && plain && !cursor.hasSelection() &&
      PaneLayout::AfterDisplayBreak(cursor)) {
    // The character before the break, not the break, which is no character.
    while (PaneLayout::AfterDisplayBreak(cursor)) cursor.setPosition(cursor.position() - 1);
    cursor.deletePreviousChar();
    setTextCursor(cursor);
    return true;
  }
  if (event->matches(QKeySequence::Delete) && !cursor.hasSelection() &&
      PaneLayout::BeforeDisplayBreak(cursor)) {
    while (PaneLayout::BeforeDisplayBreak(cursor)) cursor.setPosition(cursor.position() + 1);
    cursor.deleteChar();
    setTextCursor(cursor);
    return true;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain &&
      !(event->modifiers() & Qt::ShiftModifier)) {
    // A line break where a display break stands turns the break into a line
    // break; elsewhere the new separator gets the format of a line break.
    cursor.beginEditBlock();
    if (cursor.hasSelection()) cursor.removeSelectedText();
    if (PaneLayout::BeforeDisplayBreak(cursor) || PaneLayout::AfterDisplayBreak(cursor)) {
      const int separator =
          PaneLayout::AfterDisplayBreak(cursor) ? cursor.position() - 1 : cursor.position();
      QTextCursor mark(document());
      mark.setPosition(separator);
      mark.setPosition(separator + 1, QTextCursor::KeepAnchor);
      mark.setCharFormat(PaneLayout::TextFormat());
      cursor.setPosition(separator + 1);
    } else {
      cursor.insertBlock(cursor.blockFormat(), PaneLayout::TextFormat());
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
  }
  return false;
}

void Pane::StepOverDisplayBreak(int from, bool selecting) {
  QTextCursor cursor = textCursor();
  if (cursor.position() == from || !PaneLayout::BeforeDisplayBreak(cursor)) return;
  const bool leftward = cursor.position() < from;
  const auto mode = selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
  while (PaneLayout::BeforeDisplayBreak(cursor)) {
    if (!cursor.movePosition(leftward ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter,
                             mode))
      break;
  }
  setTextCursor(cursor);
}

void Pane::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  tripleClickAt_ = event->position();
  tripleClickUntil_ = QDateTime::currentMSecsSinceEpoch() + QApplication::doubleClickInterval();
}

void Pane::mousePressEvent(QMouseEvent* event) {
  const bool third =
      event->button() == Qt::LeftButton &&
      QDateTime::currentMSecsSinceEpoch() < tripleClickUntil_ &&
      (event->position() - tripleClickAt_).manhattanLength() < QApplication::startDragDistance();
  tripleClickUntil_ = 0;
  if (!third) {
    QPlainTextEdit::mousePressEvent(event);
    return;
  }
  // Qt selects the block, and may scroll to its end; the line is what was
  // clicked, in the view as it was.
  QTextCursor line = cursorForPosition(event->position().toPoint());
  const int down = verticalScrollBar()->value();
  QPlainTextEdit::mousePressEvent(event);
  const int end = PaneLayout::LineEnd(line);
  line.setPosition(PaneLayout::LineStart(line));
  line.setPosition(end, QTextCursor::KeepAnchor);
  setTextCursor(line);
  verticalScrollBar()->setValue(down);
  ensureCursorVisible();
}

}  // namespace slimora::pane
