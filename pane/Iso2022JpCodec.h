// The pane's codec for ISO-2022-JP (pane/Iso2022JpCodec.cpp), to which
// PaneCodec hands that encoding.
//
// The bytes are walked by the one reader of ISO-2022-JP (core/Iso2022Jp.h).
// A character shows as what browsers show for it: ASCII, JIS X 0201 Roman
// (0x5C as ¥ and 0x7E as ‾), half-width katakana, and JIS X 0208 by the
// index jis0208. An escape sequence shows as nothing: it is one invisible
// code point (a tag character, which Qt's cursor keeps with the character
// before it), right after the character it introduces, or where it stands
// when it introduces a line break, a tab or the end of the text. What
// browsers show as an error is a mark, one that keeps the mode it was read
// in where its meaning depends on it.
//
// Encode gives every decoded text its bytes back exactly, and keeps an
// edited one reading as it shows: it follows the mode through the text, puts
// in the escape sequence a character needs when the mode at it does not hold
// it, leaves out one that would introduce nothing, returns to ASCII before
// each line break, and keeps apart bytes that would read as one unit
// together (a lead byte and what follows it, a stray ESC and a designation's
// bytes, a lone CR and a lone LF).
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pane/PaneCodec.h"

namespace slimora::pane::iso2022jp {

// The code points of the escape sequences ESC ( B, ESC ( J, ESC ( I,
// ESC $ @ and ESC $ B, in that order: at kEscapes + kind where the sequence
// stands, at kEscapesAfter + kind right after the character it introduces.
inline constexpr char32_t kEscapes = 0xE0020;
inline constexpr char32_t kEscapesAfter = 0xE0030;
inline constexpr int kEscapeKinds = 5;

inline bool IsEscape(char32_t c) {
  return (c >= kEscapes && c < kEscapes + kEscapeKinds) ||
         (c >= kEscapesAfter && c < kEscapesAfter + kEscapeKinds);
}

// PaneCodec::DecodeLines (with its lines where `lines` is given), Encode and
// Representable for ISO-2022-JP.
QString DecodeLines(std::string_view bytes, std::size_t& from, std::size_t atLeast,
                    PaneCodec::DecodedLines* lines);
std::string Encode(QStringView text);
QString Representable(QStringView text);

// The character the mark of each pair (first << 8 | second) shows as: a code
// of index jis0208 whose character is held by an earlier one, 0 elsewhere.
std::vector<char16_t> ShownPairMarks();

}  // namespace slimora::pane::iso2022jp
