// The core's rules for text in UTF-16, where the 16-bit unit, not the byte,
// is what a line break, a space and the text's end are made of. Units lie at
// even offsets; an odd trailing byte is no unit and stays as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/Encoding.h"

namespace slimora::detail {

constexpr bool IsUtf16(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
}

// The bytes of the NUL that ends a text (TextEnd): two in UTF-16, else one.
constexpr std::size_t NulUnitOf(TextEncoding encoding) { return IsUtf16(encoding) ? 2 : 1; }

// The byte order of a UTF-16 encoding.
enum class ByteOrder { kLittle, kBig };

constexpr ByteOrder ByteOrderOf(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16Be ? ByteOrder::kBig : ByteOrder::kLittle;
}

// The unit at byte offset `at` (even, with a byte after it).
inline unsigned Utf16UnitAt(const unsigned char* bytes, std::size_t at, ByteOrder order) {
  return order == ByteOrder::kLittle ? bytes[at] | unsigned{bytes[at + 1]} << 8
                                     : unsigned{bytes[at]} << 8 | bytes[at + 1];
}

// The offset of the first U+0000 unit, or the size without one.
std::size_t Utf16TextEnd(std::string_view bytes);

// UTF-16 that the first bytes show without a byte-order mark: the first 16
// units are each an ASCII character (tab, CR, LF or 0x20-0x7E) with a NUL as
// its other byte, in one byte order. Sixteen such units in a row, from the
// very first byte, are no page of a byte encoding, whose text holds no NUL at
// all; a shorter file, or one with fewer such units, is read as bytes.
std::optional<TextEncoding> UndeclaredUtf16(std::string_view bytes);

// Every lone CR unit and every lone LF unit becomes a CR LF pair of units.
std::string NormalizeUtf16LineBreaks(std::string text, ByteOrder order);

// Deletes runs of `k` U+0020 units left to right, `out` possibly `in`; the
// length written.
std::size_t SlimUtf16(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                      ByteOrder order);

}  // namespace slimora::detail
