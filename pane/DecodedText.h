// The writer of the codec's decoders (pane/PaneCodec.cpp and
// pane/Iso2022JpCodec.cpp): decoded characters go straight into a string
// sized for one unit a byte, the most an ordinary text needs, which is cut to
// what was written at the end; only a text with many marks of single bytes
// (a surrogate pair each) makes it grow. Appending character by character
// cost a detach and capacity check for each one. Where the caller asks for
// them, the writer notes the line breaks it writes and whether it writes a
// mark (see PaneCodec::DecodedLines).
#pragma once

#include <QChar>
#include <QString>
#include <cstddef>
#include <utility>

#include "core/Kernels.h"
#include "pane/PaneCodec.h"

namespace slimora::pane {

class DecodedText {
 public:
  DecodedText(std::size_t bytes, PaneCodec::DecodedLines* lines)
      : lines_(lines),
        text_(static_cast<qsizetype>(bytes) + 4, Qt::Uninitialized),
        begin_(reinterpret_cast<char16_t*>(text_.data())),
        out_(begin_),
        end_(begin_ + text_.size()),
        widenAscii_(detail::ActiveKernel().widenAscii) {}

  void Put(char16_t unit) {
    if (out_ == end_) Grow();
    *out_++ = unit;
  }
  void PutCodePoint(char32_t c) {
    if (c < 0x10000) {
      Put(static_cast<char16_t>(c));
      return;
    }
    if (end_ - out_ < 2) Grow();
    marks_ = marks_ || c >= PaneCodec::kSingleMarks;  // the marks' planes
    *out_++ = QChar::highSurrogate(c);
    *out_++ = QChar::lowSurrogate(c);
  }
  void PutLineBreak() {
    if (lines_ != nullptr) lines_->lineBreaks.push_back(out_ - begin_);
    Put(u'\n');
  }
  // The plain ASCII (tab, 0x20 to 0x7E) at the start of the n bytes, each
  // byte its own unit, a register at a time: the count of bytes taken. It
  // may stop short of the run where the string is full; the bytes left are
  // then taken one by one, which gives the same units.
  std::size_t PutAscii(const unsigned char* bytes, std::size_t n) {
    const auto room = static_cast<std::size_t>(end_ - out_);
    const std::size_t taken = widenAscii_(bytes, n < room ? n : room, out_);
    out_ += taken;
    return taken;
  }
  QString Take() {
    if (lines_ != nullptr) lines_->marks = marks_;
    text_.truncate(out_ - begin_);
    return std::move(text_);
  }

 private:
  void Grow() {
    const qsizetype written = out_ - begin_;
    text_.resize(text_.size() * 2);
    begin_ = reinterpret_cast<char16_t*>(text_.data());
    out_ = begin_ + written;
    end_ = begin_ + text_.size();
  }

  PaneCodec::DecodedLines* lines_;
  bool marks_ = false;
  QString text_;
  char16_t* begin_;
  char16_t* out_;
  char16_t* end_;
  detail::WidenAsciiFunction widenAscii_;
};

}  // namespace slimora::pane
