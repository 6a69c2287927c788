// Filling the document with a whole text, and counting its lines again
// when Qt lays it out anew.
#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "pane/DocumentLayout.h"
#include "pane/Pane.h"
#include "pane/PaneMarks.h"

namespace slimora::pane {
namespace {

// The bytes of text decoded at a time for a replacement of the whole text.
constexpr std::size_t kDecodedPiece = std::size_t{256} << 10;

}  // namespace

void Pane::ReplaceAll(std::string_view bytes) {
  // The document is emptied with its undo off: Qt would otherwise keep the
  // whole old text in its piece table. The history holds its bytes instead.
  replacing_ = true;
  HighlightMarks(false);  // until the text is in, so that it is highlighted once
  QTextDocument* shown = document();
  shown->setUndoRedoEnabled(false);
  shown->clear();
  QTextCursor cursor(shown);
  cursor.beginEditBlock();
  // Decoded and put in a piece of whole lines at a time, so that the decoded
  // text never exists whole beside the document's own copy of it.
  // The decoder notes the lines and marks of each piece as it writes them.
  bool marks = false, breaks = false;
  std::vector<std::uint8_t> lines;
  PaneCodec::DecodedLines decoded;
  for (std::size_t from = 0;;) {
    QString piece = Codec().DecodeLines(bytes, from, kDecodedPiece, decoded);
    const bool last = from == bytes.size();
    marks = marks || decoded.marks;
    const std::vector<qsizetype> pieceBreaks = PaneLayout::DisplayBreaks(piece, decoded.lineBreaks);
    breaks = breaks || !pieceBreaks.empty();
    const std::vector<std::uint8_t> pieceLines =
        PaneLayout::GroupLines(piece, pieceBreaks, decoded.lineBreaks, last);
    lines.insert(lines.end(), pieceLines.begin(), pieceLines.end());
    PaneLayout::Fill(cursor, piece, pieceBreaks);
    if (last) break;
  }
  cursor.endEditBlock();
  PaneLayout::CountLines(shown->firstBlock(), lines);
  QAbstractTextDocumentLayout* layout = shown->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());  // the scroll bar's range
  shown->setUndoRedoEnabled(true);
  displayBreaks_ = breaks;
  groupedLines_ = std::any_of(lines.begin(), lines.end(), [](std::uint8_t n) { return n > 1; });
  if (marks) HighlightMarks(true);
  replacing_ = false;
  setTextCursor(QTextCursor(shown));  // caret at the start, nothing selected
}

void Pane::resizeEvent(QResizeEvent* event) {
  if (event->oldSize().width() == event->size().width()) {
    QPlainTextEdit::resizeEvent(event);
    return;
  }
  const TopLine top = TopLineNow();
  QPlainTextEdit::resizeEvent(event);
  RecountLines(top);
}

void Pane::changeEvent(QEvent* event) {
  if (event->type() != QEvent::FontChange) {
    QPlainTextEdit::changeEvent(event);
    return;
  }
  const TopLine top = TopLineNow();
  QPlainTextEdit::changeEvent(event);
  RecountLines(top);
}

Pane::TopLine Pane::TopLineNow() const {
  const QTextBlock block = firstVisibleBlock();
  return {block.blockNumber(), verticalScrollBar()->value() - block.firstLineNumber()};
}

void Pane::RecountLines(TopLine top) {
  if (!groupedLines_) return;
  PaneLayout::RecountLines(*document());
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());
  const QTextBlock block = document()->findBlockByNumber(top.block);
  if (block.isValid()) verticalScrollBar()->setValue(block.firstLineNumber() + top.line);
}

}  // namespace slimora::pane
