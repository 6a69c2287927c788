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
#include <cstdint>
#include <vector>

// Where display breaks go and which lines share a block, worked out on the
// text alone; pane/DocumentLayout.h puts them into Qt's document.
namespace slimora::pane::PaneLayout {

// Lines up to this many UTF-16 units stay one block.
inline constexpr qsizetype kLongestUncutLine = 1024;
// Longer ones are cut into display blocks of at most this many units (one
// more where a character made of two units straddles the cut), after a
// space or a ">" near the end of a block where there is one.
inline constexpr qsizetype kDisplayBlockLength = 256;
inline constexpr qsizetype kCutSearch = 24;
// A block of short lines holds at most this many lines and units.
inline constexpr int kGroupLines = 32;
inline constexpr qsizetype kGroupLength = 2048;
// The line break inside a block.
inline constexpr char16_t kLineSeparator = 0x2028;

// The positions of the text's line breaks ("\n"), ascending.
std::vector<qsizetype> LineBreaks(QStringView text);

// Where the text gets display breaks, as positions in it (ascending): a
// break goes before the character at each position. The second form takes
// the text's line breaks as LineBreaks gives them (or its decoder found
// them).
std::vector<qsizetype> DisplayBreaks(QStringView text);
std::vector<qsizetype> DisplayBreaks(QStringView text, const std::vector<qsizetype>& lineBreaks);

// Groups the short lines of `text` (whose display breaks are `breaks`):
// turns the line breaks inside each group into line separators, and gives
// the number of lines of every block the text makes, in order. Lines that
// get display breaks stay out of groups. A text that is not `last` is a
// piece that more text follows: its final line break ends its last block.
// The second form takes the text's line breaks as DisplayBreaks does.
std::vector<std::uint8_t> GroupLines(QString& text, const std::vector<qsizetype>& breaks,
                                     bool last = true);
std::vector<std::uint8_t> GroupLines(QString& text, const std::vector<qsizetype>& breaks,
                                     const std::vector<qsizetype>& lineBreaks, bool last);

}  // namespace slimora::pane::PaneLayout
