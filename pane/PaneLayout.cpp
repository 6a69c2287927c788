#include "pane/PaneLayout.h"

#include <QChar>

namespace slimora::pane::PaneLayout {

std::vector<qsizetype> LineBreaks(QStringView text) {
  std::vector<qsizetype> lineBreaks;
  // Qt's search for a character takes a register at a time.
  for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) {
    lineBreaks.push_back(at);
  }
  return lineBreaks;
}

std::vector<qsizetype> DisplayBreaks(QStringView text) {
  return DisplayBreaks(text, LineBreaks(text));
}

std::vector<qsizetype> DisplayBreaks(QStringView text, const std::vector<qsizetype>& lineBreaks) {
  std::vector<qsizetype> breaks;
  const char16_t* units = text.utf16();
  const qsizetype n = text.size();
  qsizetype lineStart = 0;
  for (std::size_t line = 0; line <= lineBreaks.size(); ++line) {
    const qsizetype i = line < lineBreaks.size() ? lineBreaks[line] : n;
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
    lineStart = i + 1;
  }
  return breaks;
}

std::vector<std::uint8_t> GroupLines(QString& text, const std::vector<qsizetype>& breaks,
                                     bool last) {
  return GroupLines(text, breaks, LineBreaks(text), last);
}

std::vector<std::uint8_t> GroupLines(QString& text, const std::vector<qsizetype>& breaks,
                                     const std::vector<qsizetype>& lineBreaks, bool last) {
  std::vector<std::uint8_t> lines;
  char16_t* units = reinterpret_cast<char16_t*>(text.data());
  const qsizetype n = text.size();
  auto nextBreak = breaks.begin();
  int grouped = 0;  // lines in the group being made; 0 for none
  qsizetype groupStart = 0;
  qsizetype lineStart = 0;
  for (std::size_t line = 0; line <= lineBreaks.size(); ++line) {
    const qsizetype i = line < lineBreaks.size() ? lineBreaks[line] : n;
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
    lineStart = i + 1;
  }
  if (grouped != 0) lines.push_back(static_cast<std::uint8_t>(grouped));
  return lines;
}

}  // namespace slimora::pane::PaneLayout
