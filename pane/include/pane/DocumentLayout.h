// The pane's layout in Qt's document: display breaks as block separators of
// a format of their own, the line counts of grouped blocks, and the reads
// and caret positions that treat the blocks of a line as one line
// (pane/PaneLayout.h says where the breaks and groups go).
#pragma once

#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <cstdint>
#include <vector>

#include "pane/PaneLayout.h"

class QTextCursor;
class QTextDocument;

namespace slimora::pane::PaneLayout {

// Fills `cursor`'s (empty) document with `text`, the line breaks in it as
// block separators and a display break at each of `breaks`.
void Fill(QTextCursor& cursor, const QString& text, const std::vector<qsizetype>& breaks);

// The same in two steps: the text cut into the parts Fill puts in one by
// one, which needs no document and may be done on another thread, and the
// filling with them.
// This Fill is for text the codec decoded, whose only block separators are
// its line feeds: it takes them from `lineFeeds` and reads no character.
struct FillParts {
  std::vector<QString> parts;               // in the order they go in
  std::vector<std::vector<int>> lineFeeds;  // each part's, from its start
  bool displayBreaks = false;               // a display break between each two parts
};
FillParts CutForFill(const QString& text, const std::vector<qsizetype>& breaks);
void Fill(QTextCursor& cursor, const FillParts& parts);

// Tells the document's layout how many lines each block from `first` on
// has (`lines`, as GroupLines gives them) before they are laid out: Qt's
// plain-text layout takes a block it has not laid out for one line, and
// its scroll bar counts lines.
void CountLines(const QTextBlock& first, const std::vector<std::uint8_t>& lines);
// The same for every block not laid out, counted from its text.
void RecountLines(const QTextDocument& document);

// The document's text as one string (line breaks as U+2029), without its
// display breaks: what the codec encodes.
QString LogicalText(const QTextDocument& document);
// The selected text with "\n" for line breaks and without display breaks.
QString SelectedText(const QTextCursor& cursor);

// Whether the separator that ends `block` is a display break.
bool EndsInDisplayBreak(const QTextBlock& block);
// Whether `block` continues a line from the block before it.
bool ContinuesLine(const QTextBlock& block);
// Whether the cursor stands at the end of a display block, before a display
// break (the same place in the line as the start of the next block).
bool BeforeDisplayBreak(const QTextCursor& cursor);
bool AfterDisplayBreak(const QTextCursor& cursor);

// The number of the line at `position`, from 0, and where a line starts
// by its number (the end of the document past the last line).
int LineNumber(const QTextDocument& document, int position);
int LinePosition(const QTextDocument& document, int line);

// The positions where the line around the cursor's position starts and
// ends, across display breaks and up to line separators.
int LineStart(const QTextCursor& cursor);
int LineEnd(const QTextCursor& cursor);

// The format of a display break, and the format of text and line breaks.
const QTextCharFormat& DisplayBreakFormat();
const QTextCharFormat& TextFormat();

}  // namespace slimora::pane::PaneLayout
