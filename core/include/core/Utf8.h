// The UTF-8 sequence rule that every reader of UTF-8 in the program shares:
// the core's detection, the pane's codec and the names of files shown in the
// window.
#pragma once

#include <cstddef>

namespace slimora {

// The length of the well-formed UTF-8 sequence at `p`, of which `available`
// bytes (at least one) may be read: 1 for ASCII, 2 to 4 for a character of
// more bytes, and 0 when the bytes there are none (a stray continuation, a
// truncated sequence, an overlong form, a surrogate, a value over U+10FFFF,
// a byte that never occurs).
constexpr std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t available) noexcept {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  auto continuation = [&](std::size_t k, unsigned char low, unsigned char high) {
    return k < available && p[k] >= low && p[k] <= high;
  };
  if (c >= 0xC2 && c <= 0xDF) return continuation(1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;   // no overlong form
    const unsigned char high = c == 0xED ? 0x9F : 0xBF;  // no surrogate
    return continuation(1, low, high) && continuation(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned char low = c == 0xF0 ? 0x90 : 0x80;   // no overlong form
    const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;  // nothing over U+10FFFF
    return continuation(1, low, high) && continuation(2, 0x80, 0xBF) && continuation(3, 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

// The code point of the well-formed sequence of `length` bytes at `p`, as
// Utf8SequenceLength measured it.
constexpr char32_t Utf8CodePoint(const unsigned char* p, std::size_t length) noexcept {
  switch (length) {
    case 2:
      return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    case 3:
      return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    case 4:
      return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    default:
      return p[0];
  }
}

}  // namespace slimora
