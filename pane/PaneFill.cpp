// Filling the document with a whole text, and counting its lines again
// when Qt lays it out anew.
#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "pane/DocumentLayout.h"
#include "pane/Pane.h"
#include "pane/PaneMarks.h"

namespace slimora::pane {
namespace {

// The bytes of text decoded at a time for a replacement of the whole text.
constexpr std::size_t kDecodedPiece = std::size_t{256} << 10;
// The pieces decoded ahead of the one going into the document.
constexpr std::size_t kPiecesAhead = 2;

// A piece of whole lines decoded, laid out and cut, ready for the document.
struct Piece {
  PaneLayout::FillParts parts;  // the piece's text as Fill puts it in
  std::vector<std::uint8_t> lines;
  bool marks = false;
  bool last = false;
};

Piece NextPiece(const PaneCodec& codec, std::string_view bytes, std::size_t& from,
                PaneCodec::DecodedLines& decoded) {
  Piece piece;
  QString text = codec.DecodeLines(bytes, from, kDecodedPiece, decoded);
  piece.last = from == bytes.size();
  piece.marks = decoded.marks;
  const std::vector<qsizetype> breaks = PaneLayout::DisplayBreaks(text, decoded.lineBreaks);
  piece.lines = PaneLayout::GroupLines(text, breaks, decoded.lineBreaks, piece.last);
  piece.parts = PaneLayout::CutForFill(text, breaks);
  return piece;
}

// The pieces of a text in order. Where the text has more than one and the
// machine a core to spare, they are decoded on a thread of their own a few
// pieces ahead: Qt's document takes each piece on this thread, and decoding
// the next meanwhile takes the decoder's time out of a load of a large text.
// A failure to decode comes out of Next where that piece would have.
class Pieces {
 public:
  Pieces(const PaneCodec& codec, std::string_view bytes) : codec_(codec), bytes_(bytes) {
    if (bytes.size() <= kDecodedPiece || std::thread::hardware_concurrency() < 2) return;
    try {
      worker_ = std::thread([this] { DecodeAhead(); });
    } catch (const std::system_error&) {
      // No thread to be had: the pieces are decoded here as they are taken.
    }
  }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  ~Pieces() {
    if (!worker_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  Piece Next() {
    if (!worker_.joinable()) return NextPiece(codec_, bytes_, from_, decoded_);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || failure_; });
    if (ready_.empty()) std::rethrow_exception(failure_);
    Piece piece = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return piece;
  }

 private:
  void DecodeAhead() {
    try {
      for (bool last = false; !last;) {
        Piece piece = NextPiece(codec_, bytes_, from_, decoded_);
        last = piece.last;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_.size() < kPiecesAhead || stop_; });
        if (stop_) return;
        ready_.push_back(std::move(piece));
        lock.unlock();
        changed_.notify_all();
      }
    } catch (...) {
      {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
      }
      changed_.notify_all();
    }
  }

  const PaneCodec& codec_;
  const std::string_view bytes_;
  // The decoder's place, on whichever thread decodes.
  std::size_t from_ = 0;
  PaneCodec::DecodedLines decoded_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> ready_;
  std::exception_ptr failure_;
  bool stop_ = false;
};

}  // namespace

void Pane::ReplaceAll(std::string_view bytes) {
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
  // The decoder notes the lines and marks of each piece as it writes them.
  bool marks = false, breaks = false;
  std::vector<std::uint8_t> lines;
  {
    Pieces pieces(Codec(), bytes);
    for (bool last = false; !last;) {
      const Piece piece = pieces.Next();
      last = piece.last;
      marks = marks || piece.marks;
      breaks = breaks || piece.parts.displayBreaks;
      lines.insert(lines.end(), piece.lines.begin(), piece.lines.end());
      PaneLayout::Fill(cursor, piece.parts);
    }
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

void Pane::resizeEvent(QResizeEvent* event) {
  if (event->oldSize().width() == event->size().width()) {
    QPlainTextEdit::resizeEvent(event);
    return;
  }
  const TopLine top = TopLineNow();
  QPlainTextEdit::resizeEvent(event);
  RecountLines(top);
}

void Pane::changeEvent(QEvent* event) {
  if (event->type() != QEvent::FontChange) {
    QPlainTextEdit::changeEvent(event);
    return;
  }
  const TopLine top = TopLineNow();
  QPlainTextEdit::changeEvent(event);
  RecountLines(top);
}

Pane::TopLine Pane::TopLineNow() const {
  const QTextBlock block = firstVisibleBlock();
  return {block.blockNumber(), verticalScrollBar()->value() - block.firstLineNumber()};
}

void Pane::RecountLines(TopLine top) {
  if (!groupedLines_) return;
  PaneLayout::RecountLines(*document());
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());
  const QTextBlock block = document()->findBlockByNumber(top.block);
  if (block.isValid()) verticalScrollBar()->setValue(block.firstLineNumber() + top.line);
}

}  // namespace slimora::pane
