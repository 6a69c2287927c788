// The text pane: an editor that holds the document bytes exactly, as the
// core's TextHolder, read in one of three encodings. Bytes that are no valid
// character of the encoding show as marks (the bytes in hex on a tinted
// background), one editing step each.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/PaneCodec.h"

class QMenu;

namespace slimora::platform {

class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);

  // The largest text, in bytes, that StoreText accepts.
  static constexpr std::size_t kDefaultCapacity = std::size_t{128} << 20;
  std::size_t Capacity() const { return capacity_; }
  void SetCapacity(std::size_t capacity) { capacity_ = capacity; }

  // The bytes held now, exactly.
  std::string HeldText() const;
  // Shows the bytes before the first NUL, read in the current encoding;
  // false, with nothing changed, when they exceed the capacity.
  bool StoreText(const char* text);
  // The same, read in `encoding`, which becomes the pane's. Like every
  // replacement of the whole text it is one step of the undo history, and
  // undoing it brings the encoding before it back too.
  bool StoreText(const char* text, PaneEncoding encoding);
  // Off stops repainting; on starts it again and repaints once.
  void SetRedraw(bool on);
  // The length of the held text in bytes.
  std::size_t HeldLength() const;
  // Whether the pane holds exactly `text`.
  bool HoldsText(std::string_view text) const;
  // Whether the pane holds exactly `text`, read in `encoding`.
  bool HoldsText(std::string_view text, PaneEncoding encoding) const;

  // The encoding the held bytes are read in; Shift_JIS at first.
  PaneEncoding Encoding() const { return encoding_; }
  // Shows the held bytes read in `encoding`: the bytes stay as they are, so
  // a save right after writes what was held. One step of the undo history,
  // made as a load's replacement of the whole text is.
  void SwitchEncoding(PaneEncoding encoding);

  // The context menu: the editor's own, and the submenu "文字コード" with the
  // three encodings, the current one checked. The caller owns it.
  QMenu* CreateContextMenu();

  // Copies from the pane carry, beside plain text, the encoding's name, a
  // line feed and the exact bytes in this format; pasted into a pane of the
  // same encoding, the bytes go in as they are.
  static constexpr const char* kBytesMimeType = "application/x-slimora-pane-bytes";

  // Lines longer than this many characters are shown wrapped: Qt's editor
  // cannot scroll to the end of longer ones.
  static constexpr int kLongestUnwrappedLine = 100000;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Dropped files are for the window, not text for the pane.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The undo step that gives a replacement's encoding back.
  class EncodingChange;
  const PaneCodec& Codec() const { return PaneCodec::For(encoding_); }
  // The one path of every replacement of the whole text: a load, a
  // slimming, a switch of encoding.
  void ReplaceBytes(std::string_view bytes, PaneEncoding encoding);
  void ReplaceAll(const QString& text, PaneEncoding encoding);
  void ChooseWrapping();
  void HighlightMarks(bool any);
  void DrawMarks(QPainter& painter, const QRect& area);

  std::size_t capacity_ = kDefaultCapacity;
  // Tints the marks; attached only while the text may hold some, since it
  // costs time and memory for every line.
  QSyntaxHighlighter* highlighter_;
  bool replacing_ = false;
  PaneEncoding encoding_ = PaneEncoding::ShiftJis;
  // The bytes last stored or read, while the text has not changed since.
  mutable std::string held_;
  mutable bool heldValid_ = false;
};

}  // namespace slimora::platform
