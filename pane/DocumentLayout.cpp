#include "pane/DocumentLayout.h"

#include <QtGui/private/qtextdocument_p.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace slimora::pane::PaneLayout {
namespace {

// The property that marks a block separator as a display break.
constexpr int kDisplayBreak = QTextFormat::UserProperty + 0x51;
// The size of the pieces a text without display breaks goes in by.
constexpr qsizetype kFillPiece = qsizetype{1} << 12;

}  // namespace

const QTextCharFormat& DisplayBreakFormat() {
  static const QTextCharFormat format = [] {
    QTextCharFormat made;
    made.setProperty(kDisplayBreak, true);
    return made;
  }();
  return format;
}

const QTextCharFormat& TextFormat() {
  static const QTextCharFormat format;
  return format;
}

void CountLines(const QTextBlock& first, const std::vector<std::uint8_t>& lines) {
  QTextBlock block = first;
  for (const std::uint8_t count : lines) {
    if (!block.isValid()) break;
    if (count > 1) block.setLineCount(count);
    block = block.next();
  }
}

void RecountLines(const QTextDocument& document) {
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    if (block.layout()->lineCount() != 0) continue;  // laid out: Qt counted them
    const int count = static_cast<int>(block.text().count(QChar(kLineSeparator))) + 1;
    if (block.lineCount() != count) block.setLineCount(count);
  }
}

namespace {

// Puts the parts in from `start` in the order they go: without display
// breaks from the last line to the first, each at the start; with them one
// after the other, a display break between each two. `put(at, part)` puts
// part number `part` at `at` and gives the position after it, `putBreak(at)`
// a display break at `at`. Gives the position after the last part.
template <class Put, class PutBreak>
int PutParts(int start, const FillParts& parts, const Put& put, const PutBreak& putBreak) {
  int end = start;
  for (std::size_t part = 0; part < parts.parts.size(); ++part) {
    if (!parts.displayBreaks) {
      end += put(start, part) - start;
      continue;
    }
    if (part != 0) {
      putBreak(end);
      ++end;
    }
    end = put(end, part);
  }
  return end;
}

// Puts the parts in through QTextCursor::insertText, which reads every
// character for the block separators it may hold.
void InsertParts(QTextCursor& cursor, const FillParts& parts) {
  const int end = PutParts(
      cursor.position(), parts,
      [&](int at, std::size_t part) {
        cursor.setPosition(at);
        cursor.insertText(parts.parts[part], TextFormat());
        return at + static_cast<int>(parts.parts[part].size());
      },
      [&](int at) {
        cursor.setPosition(at);
        cursor.insertBlock(QTextBlockFormat(), DisplayBreakFormat());
      });
  cursor.setPosition(end);
}

std::vector<int> LineFeeds(const QString& part) {
  std::vector<int> at;
  for (qsizetype found = part.indexOf(u'\n'); found >= 0; found = part.indexOf(u'\n', found + 1)) {
    at.push_back(static_cast<int>(found));
  }
  return at;
}

}  // namespace

void Fill(QTextCursor& cursor, const QString& text, const std::vector<qsizetype>& breaks) {
  InsertParts(cursor, CutForFill(text, breaks));
}

FillParts CutForFill(const QString& text, const std::vector<qsizetype>& breaks) {
  FillParts cut;
  if (breaks.empty()) {
    // In small pieces of whole lines, from the last one to the first, each
    // put before the ones already in: Qt's document takes a large text a
    // fifth to a third faster that way than in one piece.
    qsizetype end = text.size();
    if (end <= kFillPiece) {
      if (end != 0) cut.parts.push_back(text);
    } else {
      cut.parts.reserve(static_cast<std::size_t>(end / kFillPiece) + 2);
      while (end > 0) {
        qsizetype from = std::max<qsizetype>(0, end - kFillPiece);
        while (from > 0 && text[from - 1] != u'\n') --from;
        cut.parts.push_back(from == 0 && end == text.size() ? text : text.sliced(from, end - from));
        end = from;
      }
    }
  } else {
    cut.displayBreaks = true;
    cut.parts.reserve(breaks.size() + 1);
    qsizetype from = 0;
    for (qsizetype at : breaks) {
      cut.parts.push_back(text.sliced(from, at - from));
      from = at;
    }
    cut.parts.push_back(text.sliced(from));
  }
  cut.lineFeeds.reserve(cut.parts.size());
  for (const QString& part : cut.parts) cut.lineFeeds.push_back(LineFeeds(part));
  return cut;
}

void Fill(QTextCursor& cursor, const FillParts& parts) {
  // The document's own steps that QTextCursor::insertText takes for each
  // run of text and each block separator, with the separators known: Qt's
  // search for them, a read of every character, was a third of a load.
  QTextDocumentPrivate* document = QTextDocumentPrivate::get(cursor.document());
  QTextFormatCollection* formats = document->formatCollection();
  const int textFormat = formats->indexForFormat(TextFormat());
  const int lineBlock = formats->indexForFormat(cursor.blockFormat());
  const int displayBlock = formats->indexForFormat(QTextBlockFormat());
  const int displayBreak = formats->indexForFormat(DisplayBreakFormat());
  // Each run of text goes to the end of the document's store as it is put
  // in, read from the part in place.
  const auto put = [&](int at, std::size_t part) {
    const QChar* units = parts.parts[part].constData();
    int from = 0;
    for (const int lineFeed : parts.lineFeeds[part]) {
      document->insert(at, QString::fromRawData(units + from, lineFeed - from), textFormat);
      at += lineFeed - from;
      document->insertBlock(at, lineBlock, textFormat);
      ++at;
      from = lineFeed + 1;
    }
    const int rest = static_cast<int>(parts.parts[part].size()) - from;
    document->insert(at, QString::fromRawData(units + from, rest), textFormat);
    return at + rest;
  };
  document->beginEditBlock();
  const int end = PutParts(cursor.position(), parts, put,
                           [&](int at) { document->insertBlock(at, displayBlock, displayBreak); });
  document->endEditBlock();
  cursor.setPosition(end);
}

bool ContinuesLine(const QTextBlock& block) {
  // A block's character format is that of the separator before it.
  return block.isValid() && block.position() > 0 && block.charFormat().boolProperty(kDisplayBreak);
}

bool EndsInDisplayBreak(const QTextBlock& block) {
  return block.isValid() && ContinuesLine(block.next());
}

bool BeforeDisplayBreak(const QTextCursor& cursor) {
  return cursor.atBlockEnd() && EndsInDisplayBreak(cursor.block());
}

bool AfterDisplayBreak(const QTextCursor& cursor) {
  return cursor.atBlockStart() && ContinuesLine(cursor.block());
}

int LineNumber(const QTextDocument& document, int position) {
  const QTextBlock at = document.findBlock(position);
  int line = 0;
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    if (block == at) {
      return line +
             static_cast<int>(
                 QStringView(text).first(position - block.position()).count(QChar(kLineSeparator)));
    }
    line += static_cast<int>(text.count(QChar(kLineSeparator)));
    if (!EndsInDisplayBreak(block)) ++line;
  }
  return line;
}

int LinePosition(const QTextDocument& document, int line) {
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    qsizetype from = 0;
    while (line > 0) {
      const qsizetype separator = text.indexOf(QChar(kLineSeparator), from);
      if (separator < 0) break;
      from = separator + 1;
      --line;
    }
    if (line == 0) return block.position() + static_cast<int>(from);
    if (!EndsInDisplayBreak(block)) --line;
  }
  return document.characterCount() - 1;
}

int LineStart(const QTextCursor& cursor) {
  QTextBlock block = cursor.block();
  qsizetype at = cursor.position() - block.position();
  for (;;) {
    const QString text = block.text();
    const qsizetype separator = QStringView(text).first(at).lastIndexOf(QChar(kLineSeparator));
    if (separator >= 0) return block.position() + static_cast<int>(separator) + 1;
    if (!ContinuesLine(block)) return block.position();
    block = block.previous();
    at = block.length() - 1;
  }
}

int LineEnd(const QTextCursor& cursor) {
  QTextBlock block = cursor.block();
  qsizetype at = cursor.position() - block.position();
  for (;;) {
    const qsizetype separator = block.text().indexOf(QChar(kLineSeparator), at);
    if (separator >= 0) return block.position() + static_cast<int>(separator);
    if (!EndsInDisplayBreak(block)) return block.position() + block.length() - 1;
    block = block.next();
    at = 0;
  }
}

QString LogicalText(const QTextDocument& document) {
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

QString SelectedText(const QTextCursor& cursor) {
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
  text.replace(QChar(kLineSeparator), QChar(u'\n'));
  return text;
}

}  // namespace slimora::pane::PaneLayout
