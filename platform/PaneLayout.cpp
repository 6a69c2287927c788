#include "platform/PaneLayout.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace slimora::platform {
namespace {

// The property that marks a block separator as a display break.
constexpr int kDisplayBreak = QTextFormat::UserProperty + 0x51;
// The size of the pieces a text without display breaks goes in by.
constexpr qsizetype kFillPiece = qsizetype{1} << 12;

}  // namespace

const QTextCharFormat& PaneLayout::DisplayBreakFormat() {
  static const QTextCharFormat format = [] {
    QTextCharFormat made;
    made.setProperty(kDisplayBreak, true);
    return made;
  }();
  return format;
}

const QTextCharFormat& PaneLayout::TextFormat() {
  static const QTextCharFormat format;
  return format;
}

std::vector<qsizetype> PaneLayout::DisplayBreaks(QStringView text) {
  std::vector<qsizetype> breaks;
  const char16_t* units = text.utf16();
  const qsizetype n = text.size();
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i <= n; ++i) {
    if (i < n && units[i] != u'\n') continue;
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

void PaneLayout::Fill(QTextCursor& cursor, const QString& text,
                      const std::vector<qsizetype>& breaks) {
  if (breaks.empty()) {
    // In small pieces of whole lines, from the last one to the first, each
    // put before the ones already in: Qt's document takes a large text a
    // fifth to a third faster that way than in one piece.
    const int start = cursor.position();
    qsizetype end = text.size();
    while (end > 0) {
      qsizetype from = std::max<qsizetype>(0, end - kFillPiece);
      while (from > 0 && text[from - 1] != u'\n') --from;
      cursor.setPosition(start);
      cursor.insertText(from == 0 && end == text.size() ? text : text.sliced(from, end - from),
                        TextFormat());
      end = from;
    }
    cursor.setPosition(start + static_cast<int>(text.size()));
    return;
  }
  qsizetype from = 0;
  for (qsizetype at : breaks) {
    cursor.insertText(text.sliced(from, at - from), TextFormat());
    cursor.insertBlock(QTextBlockFormat(), DisplayBreakFormat());
    from = at;
  }
  cursor.insertText(text.sliced(from), TextFormat());
}

bool PaneLayout::ContinuesLine(const QTextBlock& block) {
  // A block's character format is that of the separator before it.
  return block.isValid() && block.position() > 0 && block.charFormat().boolProperty(kDisplayBreak);
}

bool PaneLayout::EndsInDisplayBreak(const QTextBlock& block) {
  return block.isValid() && ContinuesLine(block.next());
}

bool PaneLayout::BeforeDisplayBreak(const QTextCursor& cursor) {
  return cursor.atBlockEnd() && EndsInDisplayBreak(cursor.block());
}

bool PaneLayout::AfterDisplayBreak(const QTextCursor& cursor) {
  return cursor.atBlockStart() && ContinuesLine(cursor.block());
}

int PaneLayout::LineNumber(QTextBlock block) {
  int line = 0;
  for (block = block.previous(); block.isValid(); block = block.previous()) {
    if (!EndsInDisplayBreak(block)) ++line;
  }
  return line;
}

QTextBlock PaneLayout::FirstBlockOfLine(const QTextDocument& document, int line) {
  QTextBlock block = document.firstBlock();
  for (; block.isValid() && line > 0; block = block.next()) {
    if (!EndsInDisplayBreak(block)) --line;
  }
  return block;
}

int PaneLayout::LineStart(QTextBlock block) {
  while (ContinuesLine(block)) block = block.previous();
  return block.position();
}

int PaneLayout::LineEnd(QTextBlock block) {
  while (EndsInDisplayBreak(block)) block = block.next();
  return block.position() + block.length() - 1;
}

QString PaneLayout::LogicalText(const QTextDocument& document) {
  QString text = document.toRawText();
  // Separators are at the end of each block; drop those of display breaks.
  qsizetype kept = 0;
  qsizetype from = 0;
  QChar* data = text.data();
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    const QTextBlock next = block.next();
    if (!next.isValid()) break;
    if (!ContinuesLine(next)) continue;
    const qsizetype separator = block.position() + block.length() - 1;
    if (kept != from) {
      std::copy(data + from, data + separator, data + kept);
    }
    kept += separator - from;
    from = separator + 1;
  }
  if (from == 0) return text;
  std::copy(data + from, data + text.size(), data + kept);
  kept += text.size() - from;
  text.truncate(kept);
  return text;
}

QString PaneLayout::SelectedText(const QTextCursor& cursor) {
  const int start = cursor.selectionStart(), end = cursor.selectionEnd();
  const QTextDocument* document = cursor.document();
  QString text;
  for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() <= end;
       block = block.next()) {
    const int blockStart = block.position();
    const int blockEnd = blockStart + block.length() - 1;  // its separator
    const int from = std::max(start, blockStart), to = std::min(end, blockEnd);
    if (to > from) text += QStringView(block.text()).sliced(from - blockStart, to - from);
    if (end > blockEnd && !EndsInDisplayBreak(block)) text += u'\n';
  }
  return text;
}

}  // namespace slimora::platform
