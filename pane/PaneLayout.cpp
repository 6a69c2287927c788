#include "pane/PaneLayout.h"

#include <QChar>

namespace slimora::pane::PaneLayout {

std::vector<qsizetype> DisplayBreaks(QStringView text) {
  std::vector<qsizetype> breaks;
  const char16_t* units = text.utf16();
  const qsizetype n = text.size();
  // Line by line: Qt's search for a character takes a register at a time.
  for (qsizetype lineStart = 0, i = 0; lineStart <= n; lineStart = i + 1) {
    i = text.indexOf(u'\n', lineStart);
    if (i < 0) i = n;
    // A line [lineStart, i).
    if (i - lineStart > kLongestUncutLine) {
      qsizetype blockStart = lineStart;
      while (i - blockStart > kDisplayBlockLength) {
        qsizetype at = blockStart + kDisplayBlockLength;
        // After the last space or ">" near the end, else anywhere but
        // between the two halves of a surrogate pair.
        qsizetype look = at;
        while (look > at - kCutSearch && units[look - 1] != u' ' && units[look - 1] != u'>') --look;
        if (look > at - kCutSearch) {
          at = look;
        } else if (QChar::isLowSurrogate(units[at])) {
          ++at;
        }
        if (at >= i) break;
        breaks.push_back(at);
        blockStart = at;
      }
    }
  }
  return breaks;
}

std::vector<std::uint8_t> GroupLines(QString& text, const std::vector<qsizetype>& breaks,
                                     bool last) {
  std::vector<std::uint8_t> lines;
  char16_t* units = reinterpret_cast<char16_t*>(text.data());
  const qsizetype n = text.size();
  auto nextBreak = breaks.begin();
  int grouped = 0;  // lines in the group being made; 0 for none
  qsizetype groupStart = 0;
  for (qsizetype lineStart = 0, i = 0; lineStart <= n; lineStart = i + 1) {
    i = QStringView(text).indexOf(u'\n', lineStart);
    if (i < 0) i = n;
    if (i == n && !last) break;  // the line goes on in the next piece
    // A line [lineStart, i), with the display breaks inside it.
    std::size_t cuts = 0;
    for (; nextBreak != breaks.end() && *nextBreak < i; ++nextBreak) ++cuts;
    if (cuts != 0 || i - lineStart > kGroupLength) {
      if (grouped != 0) lines.push_back(static_cast<std::uint8_t>(grouped));
      grouped = 0;
      // One block for each display block of the line.
      lines.insert(lines.end(), cuts + 1, 1);
    } else if (grouped != 0 && grouped < kGroupLines && i - groupStart <= kGroupLength) {
      units[lineStart - 1] = kLineSeparator;
      ++grouped;
    } else {
      if (grouped != 0) lines.push_back(static_cast<std::uint8_t>(grouped));
      grouped = 1;
      groupStart = lineStart;
    }
  }
  if (grouped != 0) lines.push_back(static_cast<std::uint8_t>(grouped));
  return lines;
}

}  // namespace slimora::pane::PaneLayout
