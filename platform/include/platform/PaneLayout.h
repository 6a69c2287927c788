// How the pane lays out the text it shows. A line of more than
// kLongestUncutLine characters is cut into display blocks of at most
// kDisplayBlockLength: Qt's editor lays out and re-lays out a line as one
// piece, which freezes the window on the long lines of minified pages, and
// costs time for every key typed in any line in proportion to its length. The break between two
// display blocks is a block separator with a character format of its own; it stands for no byte, so
// reading the text back drops it, and editing, copying and the line-wise keys treat the blocks of a
// line as one line.
#pragma once

#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace slimora::platform {

class PaneLayout {
 public:
  // Lines up to this many UTF-16 units stay one block.
  static constexpr qsizetype kLongestUncutLine = 1024;
  // Longer ones are cut into display blocks of at most this many units (one
  // more where a character made of two units straddles the cut), after a
  // space or a ">" near the end of a block where there is one.
  static constexpr qsizetype kDisplayBlockLength = 96;
  static constexpr qsizetype kCutSearch = 24;

  // Where the text gets display breaks, as positions in it (ascending): a
  // break goes before the character at each position.
  static std::vector<qsizetype> DisplayBreaks(QStringView text);

  // Fills `cursor`'s (empty) document with `text`, the line breaks in it as
  // block separators and a display break at each of `breaks`.
  static void Fill(QTextCursor& cursor, const QString& text, const std::vector<qsizetype>& breaks);

  // The document's text as one string (line breaks as U+2029), without its
  // display breaks: what the codec encodes.
  static QString LogicalText(const QTextDocument& document);
  // The selected text with "\n" for line breaks and without display breaks.
  static QString SelectedText(const QTextCursor& cursor);

  // Whether the separator that ends `block` is a display break.
  static bool EndsInDisplayBreak(const QTextBlock& block);
  // Whether `block` continues a line from the block before it.
  static bool ContinuesLine(const QTextBlock& block);
  // Whether the cursor stands at the end of a display block, before a display
  // break (the same place in the line as the start of the next block).
  static bool BeforeDisplayBreak(const QTextCursor& cursor);
  static bool AfterDisplayBreak(const QTextCursor& cursor);

  // The number of the line `block` belongs to, from 0, and the first block of
  // a line by its number (invalid past the last line).
  static int LineNumber(QTextBlock block);
  static QTextBlock FirstBlockOfLine(const QTextDocument& document, int line);

  // The positions where the line around `block` starts and ends.
  static int LineStart(QTextBlock block);
  static int LineEnd(QTextBlock block);

  // The format of a display break, and the format of text and line breaks.
  static const QTextCharFormat& DisplayBreakFormat();
  static const QTextCharFormat& TextFormat();
};

}  // namespace slimora::platform
