// The marks: their tint in the document, the hex of their bytes painted
// over them, and the sign at the end of a display block.
#include "pane/PaneMarks.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <utility>

#include "pane/DocumentLayout.h"
#include "pane/Pane.h"

namespace slimora::pane {
namespace {

const QColor kMarkTint(255, 214, 153);
const QColor kMarkText(120, 40, 0);
// The sign at the end of a display block that the line goes on after it.
const QColor kContinuation(150, 150, 150);
// The hex of the bytes a mark stands for: "0A", "8220".
QString MarkHex(char32_t mark) {
  const std::string bytes = PaneCodec::MarkBytes(mark);
  QString hex;
  for (unsigned char byte : bytes)
    hex += QStringLiteral("%1").arg(byte, 2, 16, QChar(u'0')).toUpper();
  return hex;
}

// The font the hex of a mark is drawn in: the pane's own, so that the digits
// read as easily as the text around them.
QFont HexFont(const QFont& paneFont) { return paneFont; }

// The faint underline of a mark that shows as its character: the text's
// colour, mostly transparent.
QColor ShownMarkLine(QColor text) {
  text.setAlphaF(0.35F);
  return text;
}

QString GlyphOf(char32_t c) { return QString::fromUcs4(&c, 1); }

// Gives every mark a tinted cell wide enough for its hex, with its own glyph
// (which no font has) hidden; Pane::DrawMarks writes the hex into the cell.
// A mark that shows as a character gets a cell as wide as that character,
// which Pane::DrawMarks draws into it.
class MarkHighlighter : public QSyntaxHighlighter {
 public:
  MarkHighlighter(QPlainTextEdit* pane, std::function<const PaneCodec&()> codec)
      : QSyntaxHighlighter(pane), pane_(pane), codec_(std::move(codec)) {}

 protected:
  void highlightBlock(const QString& text) override {
    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const PaneCodec& codec = codec_();
    for (qsizetype i = 0; i + 1 < n; ++i) {
      // Marks lie in planes 15 and 16, whose high surrogates start at DB80.
      if (units[i] < 0xDB80 || units[i] > 0xDBFF) continue;
      const char32_t c = QChar::surrogateToUcs4(units[i], units[i + 1]);
      if (!PaneCodec::IsMark(c)) continue;
      const char32_t shown = codec.ShownCharacterOf(c);
      setFormat(static_cast<int>(i), 2, shown != 0 ? ShownFormatFor(c, shown) : FormatFor(c));
      ++i;
    }
  }

 private:
  // One format for the marks of each number of bytes (one, two, three),
  // made once per font: a text full of marks would otherwise measure fonts
  // once per mark.
  const QTextCharFormat& FormatFor(char32_t mark) {
    const std::size_t bytes = PaneCodec::MarkBytes(mark).size() - 1;
    FollowFont();
    if (!made_[bytes]) {
      formats_[bytes] = MakeFormat(mark, bytes + 1);
      made_[bytes] = true;
    }
    return formats_[bytes];
  }

  // A mark that shows as a character: its glyph hidden, and its cell as wide
  // as the character's, made once per character and font.
  const QTextCharFormat& ShownFormatFor(char32_t mark, char32_t shown) {
    FollowFont();
    const auto found = shownFormats_.constFind(shown);
    if (found != shownFormats_.cend()) return *found;
    QTextCharFormat format;
    format.setForeground(Qt::transparent);
    const QFontMetricsF metrics(font_);
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(metrics.horizontalAdvance(GlyphOf(shown)) -
                                metrics.horizontalAdvance(GlyphOf(mark)));
    return *shownFormats_.insert(shown, format);
  }

  void FollowFont() {
    if (pane_->font() == font_) return;
    font_ = pane_->font();
    made_[0] = made_[1] = made_[2] = false;
    shownFormats_.clear();
  }

  QTextCharFormat MakeFormat(char32_t mark, std::size_t bytes) const {
    const QFont& paneFont = font_;
    QTextCharFormat format;
    format.setBackground(kMarkTint);
    format.setForeground(Qt::transparent);
    QString glyph;
    glyph.append(QChar(QChar::highSurrogate(mark)));
    glyph.append(QChar(QChar::lowSurrogate(mark)));
    const qreal glyphWidth = QFontMetricsF(paneFont).horizontalAdvance(glyph);
    const qreal hexWidth =
        QFontMetricsF(HexFont(paneFont))
            .horizontalAdvance(QString(static_cast<qsizetype>(bytes * 2), QChar(u'8'))) +
        4;
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(std::max<qreal>(0, hexWidth - glyphWidth));
    return format;
  }

  QPlainTextEdit* pane_;
  QFont font_;
  std::function<const PaneCodec&()> codec_;
  QTextCharFormat formats_[3];
  bool made_[3] = {false, false, false};
  QHash<char32_t, QTextCharFormat> shownFormats_;
};

}  // namespace

QSyntaxHighlighter* MakeMarkHighlighter(QPlainTextEdit* pane,
                                        std::function<const PaneCodec&()> codec) {
  return new MarkHighlighter(pane, std::move(codec));
}

// Whether the text holds a mark: a high surrogate of planes 15 or 16.
bool HasMarks(QStringView text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.unicode() >= 0xDB80 && c.unicode() <= 0xDBFF; });
}

void Pane::HighlightMarks(bool any) {
  QTextDocument* wanted = any ? document() : nullptr;
  if (highlighter_->document() != wanted) highlighter_->setDocument(wanted);
}

void Pane::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  QPainter painter(viewport());
  DrawMarks(painter, event->rect());
}

void Pane::DrawMarks(QPainter& painter, const QRect& area) {
  painter.setFont(HexFont(font()));
  // A selected mark is drawn in the selection's colours, over the missing
  // glyph that the selection would show in place of the hidden one.
  const QTextCursor selection = textCursor();
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  const QColor selectedCell = palette().color(group, QPalette::Highlight);
  const QColor selectedHex = palette().color(group, QPalette::HighlightedText);
  const QColor textColour = palette().color(group, QPalette::Text);
  const PaneCodec& codec = Codec();
  const QPointF offset = contentOffset();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF geometry = blockBoundingGeometry(block).translated(offset);
    if (geometry.top() > area.bottom()) break;
    if (!block.isVisible() || geometry.bottom() < area.top()) continue;
    const QString text = block.text();
    const QTextLayout* layout = block.layout();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (!text[i].isHighSurrogate() || !text[i + 1].isLowSurrogate()) continue;
      const char32_t c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      if (!PaneCodec::IsMark(c)) continue;
      const int at = static_cast<int>(i);
      const QTextLine line = layout->lineForTextPosition(at);
      if (line.isValid()) {
        const qreal left = line.cursorToX(at), right = line.cursorToX(at + 2);
        const QRectF cell(geometry.left() + left, geometry.top() + line.y(), right - left,
                          line.height());
        if (cell.intersects(area)) {
          const int position = block.position() + at;
          const bool selected =
              position >= selection.selectionStart() && position < selection.selectionEnd();
          if (const char32_t shown = codec.ShownCharacterOf(c)) {
            // In the text's colour, with a faint underline for the bytes it
            // keeps of its own.
            if (selected) painter.fillRect(cell, selectedCell);
            painter.setPen(selected ? selectedHex : textColour);
            painter.drawText(cell, Qt::AlignCenter, GlyphOf(shown));
            painter.setPen(ShownMarkLine(selected ? selectedHex : textColour));
            const qreal underline = cell.bottom() - 1.5;
            painter.drawLine(QPointF(cell.left() + 1, underline),
                             QPointF(cell.right() - 1, underline));
          } else {
            painter.fillRect(cell, selected ? selectedCell : kMarkTint);
            painter.setPen(selected ? selectedHex : kMarkText);
            painter.drawText(cell, Qt::AlignCenter, MarkHex(c));
          }
        }
      }
      ++i;
    }
    if (displayBreaks_ && PaneLayout::EndsInDisplayBreak(block) && layout->lineCount() > 0) {
      const QTextLine last = layout->lineAt(layout->lineCount() - 1);
      const QRectF cell(geometry.left() + last.cursorToX(static_cast<int>(text.size())) + 2,
                        geometry.top() + last.y(), last.height(), last.height());
      if (cell.intersects(area)) {
        painter.setPen(kContinuation);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u2192"));
      }
    }
  }
}

}  // namespace slimora::pane
