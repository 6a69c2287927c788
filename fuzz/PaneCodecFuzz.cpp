// The text pane's codec in each of its encodings, on any input taken twice:
// as bytes without a text's end (a NUL byte, or a U+0000 unit in UTF-16),
// which decoding then encoding must give back exactly; and as UTF-16 text
// from outside the pane, which the pane keeps without a mark and without a
// text's end, shows again exactly once held (in ISO-2022-JP with the escape
// code points of the sequences put in, and nothing else), and keeps as it is
// a second time. The decoded text also goes into a document the way the pane
// lays it out, long lines cut into display blocks, and must read back as the
// same bytes, whole and as a selection of everything.
#include <QTextCursor>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pane/DocumentLayout.h"
#include "pane/PaneCodec.h"

namespace {

bool HasMark(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate() &&
        slimora::pane::PaneCodec::IsMark(QChar::surrogateToUcs4(text[i], text[i + 1]))) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString outside(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
  for (const auto encoding : slimora::kTextEncodings) {
    // The pane never holds a text's end: each becomes a space.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = slimora::TextEnd(bytes, encoding); at < bytes.size();
         at = slimora::TextEnd(bytes, encoding)) {
      bytes[at] = '\x20';
    }
    const auto& codec = slimora::pane::PaneCodec::For(encoding);
    const QString shown = codec.Decode(bytes);
    if (codec.Encode(shown) != bytes) std::abort();

    namespace PaneLayout = slimora::pane::PaneLayout;
    QTextDocument document;
    QTextCursor cursor(&document);
    PaneLayout::Fill(cursor, shown, PaneLayout::DisplayBreaks(shown));
    if (codec.Encode(PaneLayout::LogicalText(document)) != bytes) std::abort();
    cursor.select(QTextCursor::Document);
    if (codec.Encode(PaneLayout::SelectedText(cursor)) != bytes) std::abort();

    const QString kept = codec.Representable(outside);
    const std::string held = codec.Encode(kept);
    if (HasMark(kept) || slimora::TextEnd(held, encoding) != held.size()) std::abort();
    const QString again = codec.Decode(held);
    if (HasMark(again) || codec.PlainText(again) != kept || codec.Representable(kept) != kept) {
      std::abort();
    }
  }
  return 0;
}
