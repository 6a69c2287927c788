// How the pane lays out the text it shows. A line of more than
// kLongestUncutLine characters is cut into display blocks of at most
// kDisplayBlockLength: Qt's editor lays out and re-lays out a line as one
// piece, which freezes the window on the long lines of minified pages, and
// costs time for every key typed in any line in proportion to its length. The break between two
// display blocks is a block separator with a character format of its own; it stands for no byte, so
// reading the text back drops it, and editing, copying and the line-wise keys treat the blocks of a
// line as one line.
//
// Short lines go the other way: a loaded text puts up to kGroupLines of them
// (kGroupLength units at most) into one block, with a line separator (U+2028)
// between them, which Qt lays out as a line break inside the block. Qt's
// document spends most of a load on its blocks, in trees that grow with their
// number; a line separator is one character more. Both separators stand for
// the same line break, so the bytes do not depend on how lines are grouped.
#pragma once

#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <cstdint>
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
  static constexpr qsizetype kDisplayBlockLength = 256;
  static constexpr qsizetype kCutSearch = 24;
  // A block of short lines holds at most this many lines and units.
  static constexpr int kGroupLines = 32;
  static constexpr qsizetype kGroupLength = 2048;
  // The line break inside a block.
  static constexpr char16_t kLineSeparator = 0x2028;

  // Where the text gets display breaks, as positions in it (ascending): a
  // break goes before the character at each position.
  static std::vector<qsizetype> DisplayBreaks(QStringView text);

  // Groups the short lines of `text` (whose display breaks are `breaks`):
  // turns the line breaks inside each group into line separators, and gives
  // the number of lines of every block the text makes, in order. Lines that
  // get display breaks stay out of groups. A text that is not `last` is a
  // piece that more text follows: its final line break ends its last block.
  static std::vector<std::uint8_t> GroupLines(QString& text, const std::vector<qsizetype>& breaks,
                                              bool last = true);

  // Fills `cursor`'s (empty) document with `text`, the line breaks in it as
  // block separators and a display break at each of `breaks`.
  static void Fill(QTextCursor& cursor, const QString& text, const std::vector<qsizetype>& breaks);

  // Tells the document's layout how many lines each block from `first` on
  // has (`lines`, as GroupLines gives them) before they are laid out: Qt's
  // plain-text layout takes a block it has not laid out for one line, and
  // its scroll bar counts lines.
  static void CountLines(const QTextBlock& first, const std::vector<std::uint8_t>& lines);
  // The same for every block not laid out, counted from its text.
  static void RecountLines(const QTextDocument& document);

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

  // The number of the line at `position`, from 0, and where a line starts
  // by its number (the end of the document past the last line).
  static int LineNumber(const QTextDocument& document, int position);
  static int LinePosition(const QTextDocument& document, int line);

  // The positions where the line around the cursor's position starts and
  // ends, across display breaks and up to line separators.
  static int LineStart(const QTextCursor& cursor);
  static int LineEnd(const QTextCursor& cursor);

  // The format of a display break, and the format of text and line breaks.
  static const QTextCharFormat& DisplayBreakFormat();
  static const QTextCharFormat& TextFormat();
};

}  // namespace slimora::platform
