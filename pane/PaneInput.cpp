// Text that comes in from outside, composed by an input method or pasted,
// and the copies the pane gives the clipboard.
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTextCursor>
#include <optional>
#include <string>
#include <vector>

#include "pane/DocumentLayout.h"
#include "pane/Pane.h"

namespace slimora::pane {
namespace {

// The bytes of a copy from a pane, if `source` holds one made in `encoding`
// and it is a text the pane can hold (nothing where a text ends, TextEnd).
std::optional<std::string> OwnBytes(const QMimeData* source, TextEncoding encoding) {
  const QString format = QString::fromLatin1(Pane::kBytesMimeType);
  if (!source->hasFormat(format)) return std::nullopt;
  const QByteArray data = source->data(format);
  const qsizetype split = data.indexOf('\n');
  if (split < 0) return std::nullopt;
  const std::string_view name(data.constData(), static_cast<std::size_t>(split));
  if (name != EncodingName(encoding)) return std::nullopt;
  std::string bytes(data.constData() + split + 1,
                    static_cast<std::size_t>(data.size() - split - 1));
  if (TextEnd(bytes, encoding) != bytes.size()) return std::nullopt;
  return bytes;
}

}  // namespace

void Pane::inputMethodEvent(QInputMethodEvent* event) {
  if (displayBreaks_ && PaneLayout::AfterDisplayBreak(textCursor()))
    setCurrentCharFormat(PaneLayout::TextFormat());
  const QString commit = event->commitString();
  const QString kept = Codec().Representable(commit);
  if (kept == commit) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent filtered(event->preeditString(), event->attributes());
  filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&filtered);
}

void Pane::insertFromMimeData(const QMimeData* source) {
  // Only the pane's own copies stand for bytes; any other text is taken as
  // typed, the marks of another encoding included. Inserted with the format
  // of text, so that no line break in it reads as a display break.
  QString text;
  if (const std::optional<std::string> bytes = OwnBytes(source, encoding_)) {
    text = Codec().Decode(*bytes);
  } else if (source->hasText()) {
    text = Codec().Representable(source->text());
  } else {
    return;
  }
  // A pasted long line is cut into display blocks as a loaded one is.
  const std::vector<qsizetype> breaks = PaneLayout::DisplayBreaks(text);
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  if (cursor.hasSelection()) cursor.removeSelectedText();
  PaneLayout::Fill(cursor, text, breaks);
  cursor.endEditBlock();
  displayBreaks_ = displayBreaks_ || !breaks.empty();
  setTextCursor(cursor);
  ensureCursorVisible();
}

QMimeData* Pane::createMimeDataFromSelection() const {
  // Plain text for other programs, with the characters that marks show as,
  // and the exact bytes for panes; display breaks are in neither.
  const QString text = PaneLayout::SelectedText(textCursor());
  auto* data = new QMimeData;
  data->setText(Codec().PlainText(text));
  const std::string_view name = EncodingName(encoding_);
  QByteArray own(name.data(), static_cast<qsizetype>(name.size()));
  own.append('\n');
  const std::string bytes = Codec().Encode(text);
  own.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
  data->setData(QString::fromLatin1(kBytesMimeType), own);
  return data;
}

}  // namespace slimora::pane
