// The writer of the codec's decoders (pane/PaneCodec.cpp and
// pane/Iso2022JpCodec.cpp): decoded characters go straight into a string
// sized for one unit a byte, the most an ordinary text needs, which is cut to
// what was written at the end; only a text with many marks of single bytes
// (a surrogate pair each) makes it grow. Appending character by character
// cost a detach and capacity check for each one.
#pragma once

#include <QChar>
#include <QString>
#include <cstddef>
#include <utility>

#include "core/Kernels.h"

namespace slimora::pane {

class DecodedText {
 public:
  explicit DecodedText(std::size_t bytes)
      : text_(static_cast<qsizetype>(bytes) + 4, Qt::Uninitialized),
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
    *out_++ = QChar::highSurrogate(c);
    *out_++ = QChar::lowSurrogate(c);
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

  QString text_;
  char16_t* begin_;
  char16_t* out_;
  char16_t* end_;
  detail::WidenAsciiFunction widenAscii_;
};

}  // namespace slimora::pane
