// The byte-exact pane: an editor that holds the document bytes exactly, read
// in one of the core's encodings. Bytes that are no valid
// character of the encoding show as marks (the bytes in hex on a tinted
// background), one editing step each.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pane/PaneCodec.h"
#include "pane/PaneHistory.h"

class QMenu;

namespace slimora::pane {

class Pane : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit Pane(QWidget* parent = nullptr);

  // The largest text, in bytes, that StoreText accepts.
  static constexpr std::size_t kDefaultCapacity = std::size_t{128} << 20;
  std::size_t Capacity() const { return capacity_; }
  void SetCapacity(std::size_t capacity) { capacity_ = capacity; }

  // The bytes held now, exactly.
  std::string HeldText() const;
  // The same bytes, the pane's own: valid until the text next changes.
  std::string_view HeldBytes() const { return Held(); }
  // Shows the bytes before the first NUL (a C string's end, also in UTF-16),
  // read in the current encoding; false, with nothing changed, when they
  // exceed the capacity.
  bool StoreText(const char* text);
  // The same, read in `encoding`, which becomes the pane's. Like every
  // replacement of the whole text it is one step of the undo history, and
  // undoing it brings the encoding before it back too.
  bool StoreText(const char* text, TextEncoding encoding);
  // The same for bytes given up by the caller, which the pane keeps as they
  // are instead of a copy, up to the text's end in `encoding` (TextEnd: the
  // first NUL byte, or in UTF-16 the first U+0000 unit).
  bool StoreText(std::string text, TextEncoding encoding);
  // A load: the bytes before the text's end (TextEnd), read in `encoding`, as a new
  // document, also when the pane holds them already. The history before it
  // is gone and the load itself is no step, so that no undo or redo can show
  // a text of another file; false, with nothing changed, when they exceed
  // the capacity.
  bool LoadText(std::string text, TextEncoding encoding);
  // Off stops repainting; on starts it again and repaints once.
  void SetRedraw(bool on);
  // The length of the held text in bytes.
  std::size_t HeldLength() const;
  // Whether the pane holds exactly `text`.
  bool HoldsText(std::string_view text) const;
  // Whether the pane holds exactly `text`, read in `encoding`.
  bool HoldsText(std::string_view text, TextEncoding encoding) const;

  // The encoding the held bytes are read in; Shift_JIS at first.
  TextEncoding Encoding() const { return encoding_; }
  // Shows the held bytes read in `encoding`: the bytes stay as they are, so
  // a save right after writes what was held. One step of the pane's history,
  // whose undo brings the encoding before it back.
  void SwitchEncoding(TextEncoding encoding);

  // The context menu: the editor's own (its undo and redo through the
  // pane's history), the submenu "文字コード" with the encodings, the
  // current one checked, and the checkable item "HTMLの表示に関わる空白を残す"
  // with the choice below. The caller owns it.
  QMenu* CreateContextMenu();

  // Whether a slimming keeps the spaces that a browser shows or a script
  // sees. The pane only shows this choice in its menu and keeps it; the
  // window slims by it and stores it. Off at first; not part of the history.
  bool KeepsHtmlSpaces() const { return keepHtmlSpaces_; }
  void SetKeepHtmlSpaces(bool keep) { keepHtmlSpaces_ = keep; }

  // Copies from the pane carry, beside plain text, the encoding's name, a
  // line feed and the exact bytes in this format; pasted into a pane of the
  // same encoding, the bytes go in as they are.
  static constexpr const char* kBytesMimeType = "application/x-slimora-pane-bytes";

  // The history of whole-text replacements, behind Qt's undo of the edits
  // since the last one.
  const PaneHistory& History() const { return history_; }
  // Whether Ctrl+Z (Ctrl+Y, Ctrl+Shift+Z) has something to undo (redo).
  bool CanUndo() const;
  bool CanRedo() const;
  // Points the undo and redo entries of an edit menu made by Qt at the
  // pane's history.
  void FitHistoryActions(QMenu* menu);

 Q_SIGNALS:
  // The menu's item was toggled: the choice is `keep` now.
  void KeepHtmlSpacesToggled(bool keep);

 public Q_SLOTS:
  // Qt's undo of the edits since the last replacement, then the history's.
  void undo();
  void redo();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Dropped files are for the window, not text for the pane; text from
  // outside the pane comes in as a copy.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // A triple click selects the line, whatever blocks it is shown in.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Qt lays the whole text out again for a new width or font, and takes
  // every block for one line until it is laid out.
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  const PaneCodec& Codec() const { return PaneCodec::For(encoding_); }
  // Whether the pane takes a drag or drop: no files (they are the window's),
  // and text from outside it only when it may be copied; ignored otherwise.
  bool TakesDrop(QDropEvent* event) const;
  // Text from outside the pane, once taken, is taken as a copy.
  void CopyFromOutside(QDropEvent* event) const;
  // The one path of every replacement of the whole text (a load, a slimming,
  // a switch of encoding, an undo or redo of one): shows `bytes` read in
  // `encoding`, in a document emptied without undo.
  void Show(std::string bytes, TextEncoding encoding);
  // StoreText once the bytes are known to hold no NUL and to fit.
  void Store(std::string text, TextEncoding encoding);
  // The bytes held now, made from the document once after each change.
  const std::string& Held() const;
  // The bytes held now, taken out of the pane (which then holds no valid copy).
  std::string TakeHeld();
  // Walks Qt's undo of the edits back to its start (`back`) or its redo on
  // to its end, and takes the bytes held there, if there are edits to walk
  // and they differ from `from`. Only right before the document is emptied:
  // the marks lose their tint.
  std::optional<std::string> TakeAtEndOfQtUndo(bool back, std::string_view from);
  void ReplaceAll(std::string_view bytes);
  // Home and End (with Shift too) go to the ends of the line, across display
  // breaks and within a block of grouped lines: true when handled.
  bool KeyToLineEnds(QKeyEvent* event);
  // The line at the top of the view: a block and a line in it.
  struct TopLine {
    int block = 0, line = 0;
  };
  TopLine TopLineNow() const;
  // After Qt took every block for one line: gives the scroll bar the lines
  // of the blocks, with `top` at the top of the view again.
  void RecountLines(TopLine top);
  // Backspace right after an escape code point (ISO-2022-JP): true when
  // handled.
  bool KeyBackOverEscape(QKeyEvent* event);
  // Keys whose meaning on a line cut into display blocks differs from Qt's:
  // true when handled.
  bool KeyAcrossDisplayBreaks(QKeyEvent* event);
  // A caret left before a display break moves past it, in the direction it
  // came from, so that one key moves by one character of the line.
  void StepOverDisplayBreak(int from, bool selecting);
  void HighlightMarks(bool any);
  void DrawMarks(QPainter& painter, const QRect& area);

  std::size_t capacity_ = kDefaultCapacity;
  // Tints the marks; attached only while the text may hold some, since it
  // costs time and memory for every line.
  QSyntaxHighlighter* highlighter_;
  bool replacing_ = false;
  // Whether the document has display breaks (then reading it drops them).
  bool displayBreaks_ = false;
  // Whether a replacement of the whole text put lines together in blocks.
  bool groupedLines_ = false;
  // Where and until when a press is the third click of a triple click.
  QPointF tripleClickAt_;
  qint64 tripleClickUntil_ = 0;
  // Whether the pane was ever given a text (the first is no undo step).
  bool stored_ = false;
  TextEncoding encoding_ = TextEncoding::ShiftJis;
  bool keepHtmlSpaces_ = false;
  PaneHistory history_;
  // The bytes last stored or read, while the text has not changed since.
  mutable std::string held_;
  mutable bool heldValid_ = false;
};

}  // namespace slimora::pane
