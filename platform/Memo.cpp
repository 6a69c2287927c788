#include "platform/Memo.h"

#include <QAbstractTextDocumentLayout>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/PaneCodec.h"
#include "platform/PaneLayout.h"

namespace slimora::platform {
namespace {

const QColor kMarkTint(255, 214, 153);
const QColor kMarkText(120, 40, 0);
// The sign at the end of a display block that the line goes on after it.
const QColor kContinuation(150, 150, 150);
// The bytes of text decoded at a time for a replacement of the whole text.
constexpr std::size_t kDecodedPiece = std::size_t{256} << 10;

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

// Gives every mark a tinted cell wide enough for its hex, with its own glyph
// (which no font has) hidden; TMemo::DrawMarks writes the hex into the cell.
class MarkHighlighter : public QSyntaxHighlighter {
 public:
  explicit MarkHighlighter(QPlainTextEdit* pane) : QSyntaxHighlighter(pane), pane_(pane) {}

 protected:
  void highlightBlock(const QString& text) override {
    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i + 1 < n; ++i) {
      // Marks lie in planes 15 and 16, whose high surrogates start at DB80.
      if (units[i] < 0xDB80 || units[i] > 0xDBFF) continue;
      const char32_t c = QChar::surrogateToUcs4(units[i], units[i + 1]);
      if (!PaneCodec::IsMark(c)) continue;
      setFormat(static_cast<int>(i), 2, FormatFor(c));
      ++i;
    }
  }

 private:
  // One format for single-byte and one for pair marks, made once per font:
  // a text full of marks would otherwise measure fonts once per mark.
  const QTextCharFormat& FormatFor(char32_t mark) {
    const bool pair = mark >= PaneCodec::kPairMarks;
    if (pane_->font() != font_) {
      font_ = pane_->font();
      made_[0] = made_[1] = false;
    }
    if (!made_[pair]) {
      formats_[pair] = MakeFormat(mark, pair);
      made_[pair] = true;
    }
    return formats_[pair];
  }

  QTextCharFormat MakeFormat(char32_t mark, bool pair) const {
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
            .horizontalAdvance(pair ? QStringLiteral("8888") : QStringLiteral("88")) +
        4;
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(std::max<qreal>(0, hexWidth - glyphWidth));
    return format;
  }

  QPlainTextEdit* pane_;
  QFont font_;
  QTextCharFormat formats_[2];
  bool made_[2] = {false, false};
};

// Whether the text holds a mark: a high surrogate of planes 15 or 16.
bool HasMarks(QStringView text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.unicode() >= 0xDB80 && c.unicode() <= 0xDBFF; });
}

// The bytes of a copy from a pane, if `source` holds one made in `encoding`
// and it is a text the pane can hold (no NUL).
std::optional<std::string> OwnBytes(const QMimeData* source, PaneEncoding encoding) {
  const QString format = QString::fromLatin1(TMemo::kBytesMimeType);
  if (!source->hasFormat(format)) return std::nullopt;
  const QByteArray data = source->data(format);
  const qsizetype split = data.indexOf('\n');
  if (split < 0) return std::nullopt;
  const std::string_view name(data.constData(), static_cast<std::size_t>(split));
  if (PaneEncodingNamed(name) != encoding) return std::nullopt;
  std::string bytes(data.constData() + split + 1,
                    static_cast<std::size_t>(data.size() - split - 1));
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  return bytes;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  highlighter_ = new MarkHighlighter(this);
  // An edit after an undo of a replacement: there is nothing to redo. Taken
  // from Qt's undo, since contentsChange also comes with changes of format
  // that are no edit.
  connect(document(), &QTextDocument::undoCommandAdded, this, [this] { history_.DropRedo(); });
  connect(document(), &QTextDocument::contentsChange, this, [this](int at, int removed, int added) {
    if (replacing_ || (removed == 0 && added == 0)) return;
    heldValid_ = false;
    // Typed or pasted marks get their tint too.
    if (added != 0 && highlighter_->document() == nullptr) {
      QTextCursor inserted(document());
      inserted.setPosition(at);
      inserted.setPosition(std::min(at + added, document()->characterCount() - 1),
                           QTextCursor::KeepAnchor);
      if (HasMarks(inserted.selectedText())) HighlightMarks(true);
    }
  });
}

std::string TMemo::HeldText() const {
  if (!heldValid_) {
    held_ = Codec().Encode(displayBreaks_ ? PaneLayout::LogicalText(*document())
                                          : document()->toRawText());
    heldValid_ = true;
  }
  return held_;
}

std::size_t TMemo::HeldLength() const {
  if (!heldValid_) HeldText();
  return held_.size();
}

bool TMemo::HoldsText(std::string_view text) const {
  if (!heldValid_) HeldText();
  return held_ == text;
}

bool TMemo::HoldsText(std::string_view text, PaneEncoding encoding) const {
  return encoding == encoding_ && HoldsText(text);
}

std::string TMemo::TakeHeld() {
  if (!heldValid_) HeldText();
  heldValid_ = false;
  return std::move(held_);
}

bool TMemo::StoreText(const char* text) { return StoreText(text, encoding_); }

bool TMemo::StoreText(const char* text, PaneEncoding encoding) {
  const std::size_t length = std::strlen(text);
  if (length > capacity_) return false;
  Store(std::string(text, length), encoding);
  return true;
}

bool TMemo::StoreText(std::string text, PaneEncoding encoding) {
  // The bytes before the first NUL, as from a C string.
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (text.size() > capacity_) return false;
  Store(std::move(text), encoding);
  return true;
}

bool TMemo::LoadText(std::string text, PaneEncoding encoding) {
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (text.size() > capacity_) return false;
  // The history goes before the file's text comes, so that its bytes are
  // freed first.
  history_.Clear();
  stored_ = true;
  if (HoldsText(text, encoding)) {
    document()->clearUndoRedoStacks();
  } else {
    Show(std::move(text), encoding);  // empties Qt's undo too
  }
  return true;
}

void TMemo::Store(std::string text, PaneEncoding encoding) {
  if (!stored_) {
    Show(std::move(text), encoding);
    stored_ = true;
    return;
  }
  const std::size_t length = text.size();
  const PaneEncoding before = encoding_;
  std::string replaced = TakeHeld();
  // Edits typed since the last replacement are one step before this one, so
  // that undoing the replacement gives the text with them, and the next undo
  // the text without them.
  std::optional<std::string> unedited = TakeAtEndOfQtUndo(true, replaced);
  Show(std::move(text), encoding);
  if (unedited) history_.Record({std::move(*unedited), before}, PaneHistory::Kind::kEdits, length);
  history_.Record({std::move(replaced), before}, PaneHistory::Kind::kReplacement, length);
}

std::optional<std::string> TMemo::TakeAtEndOfQtUndo(bool back, std::string_view from) {
  QTextDocument* shown = document();
  if (back ? !shown->isUndoAvailable() : !shown->isRedoAvailable()) return std::nullopt;
  // No tint and no layout of lines matter for a text that is about to go.
  replacing_ = true;
  HighlightMarks(false);
  while (back ? shown->isUndoAvailable() : shown->isRedoAvailable()) {
    if (back) {
      shown->undo();
    } else {
      shown->redo();
    }
  }
  replacing_ = false;
  heldValid_ = false;
  std::string bytes = TakeHeld();
  if (bytes == from) return std::nullopt;
  return bytes;
}

void TMemo::SwitchEncoding(PaneEncoding encoding) {
  if (encoding == encoding_) return;
  std::string bytes = HeldText();
  const PaneEncoding before = encoding_;
  const std::size_t length = bytes.size();
  // The lines stay where they were (a line break reads the same in every
  // encoding but after a lead byte), so the view and the caret's line stay.
  const int line = PaneLayout::LineNumber(*document(), textCursor().position());
  const int down = verticalScrollBar()->value(), across = horizontalScrollBar()->value();
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  // The history keeps the bytes as they were read before, since the user may
  // edit them in the new encoding; edits typed before are a step of their own.
  PaneHistory::Text replaced{TakeHeld(), before};
  std::optional<std::string> unedited = TakeAtEndOfQtUndo(true, replaced.bytes);
  Show(std::move(bytes), encoding);
  if (unedited) history_.Record({std::move(*unedited), before}, PaneHistory::Kind::kEdits, length);
  history_.Record(std::move(replaced), PaneHistory::Kind::kEncodingSwitch, length);
  QTextCursor caret(document());
  caret.setPosition(PaneLayout::LinePosition(*document(), line));
  setTextCursor(caret);
  verticalScrollBar()->setValue(down);
  horizontalScrollBar()->setValue(across);
  setUpdatesEnabled(updates);
}

void TMemo::Show(std::string bytes, PaneEncoding encoding) {
  encoding_ = encoding;
  ReplaceAll(bytes);
  held_ = std::move(bytes);
  heldValid_ = true;
}

bool TMemo::CanUndo() const { return document()->isUndoAvailable() || history_.CanUndo(); }

bool TMemo::CanRedo() const { return document()->isRedoAvailable() || history_.CanRedo(); }

void TMemo::undo() {
  if (document()->isUndoAvailable()) {
    QPlainTextEdit::undo();
  } else if (history_.CanUndo()) {
    // Qt's redo of the edits undone here goes with the document: the text
    // with them is kept as the step redone after this text.
    std::string current = TakeHeld();
    if (std::optional<std::string> edited = TakeAtEndOfQtUndo(false, current))
      history_.KeepUndoneEdits({std::move(*edited), encoding_});
    PaneHistory::Text previous = history_.Undo({std::move(current), encoding_});
    Show(std::move(previous.bytes), previous.encoding);
  }
}

void TMemo::redo() {
  if (document()->isRedoAvailable()) {
    QPlainTextEdit::redo();
  } else if (history_.CanRedo()) {
    PaneHistory::Text next = history_.Redo({TakeHeld(), encoding_});
    Show(std::move(next.bytes), next.encoding);
  }
}

void TMemo::FitHistoryActions(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    const bool undoing = action->objectName() == QLatin1String("edit-undo");
    if (!undoing && action->objectName() != QLatin1String("edit-redo")) continue;
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, undoing ? &TMemo::undo : &TMemo::redo);
    action->setEnabled(undoing ? CanUndo() : CanRedo());
  }
}

void TMemo::SetRedraw(bool on) {
  setUpdatesEnabled(on);
  if (on) viewport()->update();
}

void TMemo::HighlightMarks(bool any) {
  QTextDocument* wanted = any ? document() : nullptr;
  if (highlighter_->document() != wanted) highlighter_->setDocument(wanted);
}

void TMemo::ReplaceAll(std::string_view bytes) {
  // The document is emptied with its undo off: Qt would otherwise keep the
  // whole old text in its piece table. The history holds its bytes instead.
  replacing_ = true;
  HighlightMarks(false);  // until the text is in, so that it is highlighted once
  QTextDocument* shown = document();
  shown->setUndoRedoEnabled(false);
  shown->clear();
  QTextCursor cursor(shown);
  cursor.beginEditBlock();
  // Decoded and put in a piece of whole lines at a time, so that the decoded
  // text never exists whole beside the document's own copy of it.
  bool marks = false, breaks = false;
  std::vector<std::uint8_t> lines;
  for (std::size_t from = 0;;) {
    QString piece = Codec().DecodeLines(bytes, from, kDecodedPiece);
    const bool last = from == bytes.size();
    marks = marks || HasMarks(piece);
    const std::vector<qsizetype> pieceBreaks = PaneLayout::DisplayBreaks(piece);
    breaks = breaks || !pieceBreaks.empty();
    const std::vector<std::uint8_t> pieceLines = PaneLayout::GroupLines(piece, pieceBreaks, last);
    lines.insert(lines.end(), pieceLines.begin(), pieceLines.end());
    PaneLayout::Fill(cursor, piece, pieceBreaks);
    if (last) break;
  }
  cursor.endEditBlock();
  PaneLayout::CountLines(shown->firstBlock(), lines);
  QAbstractTextDocumentLayout* layout = shown->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());  // the scroll bar's range
  shown->setUndoRedoEnabled(true);
  displayBreaks_ = breaks;
  groupedLines_ = std::any_of(lines.begin(), lines.end(), [](std::uint8_t n) { return n > 1; });
  if (marks) HighlightMarks(true);
  replacing_ = false;
  setTextCursor(QTextCursor(shown));  // caret at the start, nothing selected
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Y redoes as Ctrl+Shift+Z does: many of the program's users come from
  // a platform where it is the redo key.
  if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier) {
    QKeyEvent redo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    keyPressEvent(&redo);
    event->setAccepted(redo.isAccepted());
    return;
  }
  // Undo and redo through the pane's history, behind Qt's undo of the edits.
  if (event->matches(QKeySequence::Undo)) {
    undo();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Redo)) {
    redo();
    event->accept();
    return;
  }
  if (KeyToLineEnds(event) || (displayBreaks_ && KeyAcrossDisplayBreaks(event))) {
    event->accept();
    return;
  }
  const int from = textCursor().position();
  const QString typed = event->text();
  if (!typed.isEmpty() && typed.front().unicode() >= 0x20 && typed.front().unicode() != 0x7F) {
    // Text typed right after a display break must not take the break's format.
    if (displayBreaks_ && PaneLayout::AfterDisplayBreak(textCursor()))
      setCurrentCharFormat(PaneLayout::TextFormat());
    const QString kept = Codec().Representable(typed);
    if (kept != typed) {
      insertPlainText(kept);
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
  if (displayBreaks_) StepOverDisplayBreak(from, event->modifiers() & Qt::ShiftModifier);
}

bool TMemo::KeyToLineEnds(QKeyEvent* event) {
  const bool toStart = event->matches(QKeySequence::MoveToStartOfLine),
             selectToStart = event->matches(QKeySequence::SelectStartOfLine);
  const bool toEnd = event->matches(QKeySequence::MoveToEndOfLine),
             selectToEnd = event->matches(QKeySequence::SelectEndOfLine);
  if (!toStart && !selectToStart && !toEnd && !selectToEnd) return false;
  QTextCursor cursor = textCursor();
  const int at =
      toStart || selectToStart ? PaneLayout::LineStart(cursor) : PaneLayout::LineEnd(cursor);
  cursor.setPosition(
      at, selectToStart || selectToEnd ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  setTextCursor(cursor);
  return true;
}

bool TMemo::KeyAcrossDisplayBreaks(QKeyEvent* event) {
  QTextCursor cursor = textCursor();
  const bool plain = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
  if (event->key() == Qt::Key_Backspace && plain && !cursor.hasSelection() &&
      PaneLayout::AfterDisplayBreak(cursor)) {
    // The character before the break, not the break, which is no character.
    while (PaneLayout::AfterDisplayBreak(cursor)) cursor.setPosition(cursor.position() - 1);
    cursor.deletePreviousChar();
    setTextCursor(cursor);
    return true;
  }
  if (event->matches(QKeySequence::Delete) && !cursor.hasSelection() &&
      PaneLayout::BeforeDisplayBreak(cursor)) {
    while (PaneLayout::BeforeDisplayBreak(cursor)) cursor.setPosition(cursor.position() + 1);
    cursor.deleteChar();
    setTextCursor(cursor);
    return true;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain &&
      !(event->modifiers() & Qt::ShiftModifier)) {
    // A line break where a display break stands turns the break into a line
    // break; elsewhere the new separator gets the format of a line break.
    cursor.beginEditBlock();
    if (cursor.hasSelection()) cursor.removeSelectedText();
    if (PaneLayout::BeforeDisplayBreak(cursor) || PaneLayout::AfterDisplayBreak(cursor)) {
      const int separator =
          PaneLayout::AfterDisplayBreak(cursor) ? cursor.position() - 1 : cursor.position();
      QTextCursor mark(document());
      mark.setPosition(separator);
      mark.setPosition(separator + 1, QTextCursor::KeepAnchor);
      mark.setCharFormat(PaneLayout::TextFormat());
      cursor.setPosition(separator + 1);
    } else {
      cursor.insertBlock(cursor.blockFormat(), PaneLayout::TextFormat());
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
  }
  return false;
}

void TMemo::StepOverDisplayBreak(int from, bool selecting) {
  QTextCursor cursor = textCursor();
  if (cursor.position() == from || !PaneLayout::BeforeDisplayBreak(cursor)) return;
  const bool leftward = cursor.position() < from;
  const auto mode = selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
  while (PaneLayout::BeforeDisplayBreak(cursor)) {
    if (!cursor.movePosition(leftward ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter,
                             mode))
      break;
  }
  setTextCursor(cursor);
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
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

void TMemo::insertFromMimeData(const QMimeData* source) {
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

QMimeData* TMemo::createMimeDataFromSelection() const {
  // Plain text for other programs, the exact bytes for panes; display breaks
  // are in neither.
  const QString text = PaneLayout::SelectedText(textCursor());
  auto* data = new QMimeData;
  data->setText(text);
  const std::string_view name = PaneEncodingName(encoding_);
  QByteArray own(name.data(), static_cast<qsizetype>(name.size()));
  own.append('\n');
  const std::string bytes = Codec().Encode(text);
  own.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
  data->setData(QString::fromLatin1(kBytesMimeType), own);
  return data;
}

QMenu* TMemo::CreateContextMenu() {
  QMenu* menu = createStandardContextMenu();
  FitHistoryActions(menu);
  menu->addSeparator();
  QMenu* encodings = menu->addMenu(QStringLiteral("文字コード"));
  auto* group = new QActionGroup(encodings);
  for (const PaneEncoding encoding : kPaneEncodings) {
    const std::string_view name = PaneEncodingName(encoding);
    QAction* action =
        encodings->addAction(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    action->setCheckable(true);
    action->setChecked(encoding == encoding_);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, encoding] { SwitchEncoding(encoding); });
  }
  return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
  const std::unique_ptr<QMenu> menu(CreateContextMenu());
  menu->exec(event->globalPos());
}

bool TMemo::TakesDrop(QDropEvent* event) const {
  // Files go on to the window. Text from another program comes in as a copy,
  // as files do, so that it is not taken away there; the pane's own text
  // moves within it as Qt edits it.
  const bool outside = event->source() != this && event->source() != viewport();
  if (event->mimeData()->hasUrls() || (outside && !(event->possibleActions() & Qt::CopyAction))) {
    event->ignore();
    return false;
  }
  return true;
}

void TMemo::CopyFromOutside(QDropEvent* event) const {
  const bool outside = event->source() != this && event->source() != viewport();
  if (outside && event->isAccepted()) event->setDropAction(Qt::CopyAction);
}

void TMemo::dragEnterEvent(QDragEnterEvent* event) {
  if (!TakesDrop(event)) return;
  QPlainTextEdit::dragEnterEvent(event);
  CopyFromOutside(event);
}

void TMemo::dragMoveEvent(QDragMoveEvent* event) {
  if (!TakesDrop(event)) return;
  QPlainTextEdit::dragMoveEvent(event);
  CopyFromOutside(event);
}

void TMemo::dropEvent(QDropEvent* event) {
  if (!TakesDrop(event)) return;
  QPlainTextEdit::dropEvent(event);
  CopyFromOutside(event);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  tripleClickAt_ = event->position();
  tripleClickUntil_ = QDateTime::currentMSecsSinceEpoch() + QApplication::doubleClickInterval();
}

void TMemo::mousePressEvent(QMouseEvent* event) {
  const bool third =
      event->button() == Qt::LeftButton &&
      QDateTime::currentMSecsSinceEpoch() < tripleClickUntil_ &&
      (event->position() - tripleClickAt_).manhattanLength() < QApplication::startDragDistance();
  tripleClickUntil_ = 0;
  if (!third) {
    QPlainTextEdit::mousePressEvent(event);
    return;
  }
  // Qt selects the block, and may scroll to its end; the line is what was
  // clicked, in the view as it was.
  QTextCursor line = cursorForPosition(event->position().toPoint());
  const int down = verticalScrollBar()->value();
  QPlainTextEdit::mousePressEvent(event);
  const int end = PaneLayout::LineEnd(line);
  line.setPosition(PaneLayout::LineStart(line));
  line.setPosition(end, QTextCursor::KeepAnchor);
  setTextCursor(line);
  verticalScrollBar()->setValue(down);
  ensureCursorVisible();
}

void TMemo::resizeEvent(QResizeEvent* event) {
  if (event->oldSize().width() == event->size().width()) {
    QPlainTextEdit::resizeEvent(event);
    return;
  }
  const TopLine top = TopLineNow();
  QPlainTextEdit::resizeEvent(event);
  RecountLines(top);
}

void TMemo::changeEvent(QEvent* event) {
  if (event->type() != QEvent::FontChange) {
    QPlainTextEdit::changeEvent(event);
    return;
  }
  const TopLine top = TopLineNow();
  QPlainTextEdit::changeEvent(event);
  RecountLines(top);
}

TMemo::TopLine TMemo::TopLineNow() const {
  const QTextBlock block = firstVisibleBlock();
  return {block.blockNumber(), verticalScrollBar()->value() - block.firstLineNumber()};
}

void TMemo::RecountLines(TopLine top) {
  if (!groupedLines_) return;
  PaneLayout::RecountLines(*document());
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());
  const QTextBlock block = document()->findBlockByNumber(top.block);
  if (block.isValid()) verticalScrollBar()->setValue(block.firstLineNumber() + top.line);
}

void TMemo::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  QPainter painter(viewport());
  DrawMarks(painter, event->rect());
}

void TMemo::DrawMarks(QPainter& painter, const QRect& area) {
  painter.setFont(HexFont(font()));
  // A selected mark is drawn in the selection's colours, over the missing
  // glyph that the selection would show in place of the hidden one.
  const QTextCursor selection = textCursor();
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  const QColor selectedCell = palette().color(group, QPalette::Highlight);
  const QColor selectedHex = palette().color(group, QPalette::HighlightedText);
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
          painter.fillRect(cell, selected ? selectedCell : kMarkTint);
          painter.setPen(selected ? selectedHex : kMarkText);
          painter.drawText(cell, Qt::AlignCenter, MarkHex(c));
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

}  // namespace slimora::platform
