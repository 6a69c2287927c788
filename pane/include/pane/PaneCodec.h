// The text pane's conversion between document bytes and the UTF-16 text that
// Qt edits, in each of the encodings a document can be read in, exact in both
// directions for every byte string without a text's end (TextEnd: a NUL
// byte, or in UTF-16 a U+0000 unit).
//
// The bytes are cut into units by the core's rule for the encoding
// (UnitRuleOf): by its lead bytes in Shift_JIS and EUC-JP (where 0x8F and the
// pair after it make one unit when they are a character), by the UTF-8
// sequence rule in UTF-8. UTF-16 is read in 16-bit units of its byte order,
// a surrogate pair being one character; each unit that is no character of
// its own (a lone CR or LF unit, a lone surrogate, a code Qt would not keep)
// is a pair mark of its two bytes as they stand in the file, and an odd
// trailing byte a single mark. A unit is shown
// as its character only when that character converts back to the same bytes
// and Qt keeps it as it is; CR LF is a line break. Every other unit (a lone CR
// or LF, an invalid pair, a stray byte, a code that converts back to other
// bytes, each byte of an invalid UTF-8 sequence) becomes a mark: a private-use
// code point of our own, outside the code pages' user areas, that stands for
// exactly its bytes. Marks mean the same bytes in every encoding.
//
// What the codec shows for a valid code is what browsers show (the Encoding
// Standard's decoders). Where the system's tables read a code otherwise or
// would write its character back as other bytes (the duplicate codes of the
// NEC and IBM extensions), the code is a mark that shows as the browsers'
// character (ShownCharacterOf) and is saved as the bytes it was read from.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Encoding.h"

namespace slimora::pane {

class PaneCodec {
 public:
  // The Shift_JIS codec.
  static const PaneCodec& ShiftJis();
  // The codec of an encoding; each is built on first use (the legacy ones
  // from the system's iconv tables).
  static const PaneCodec& For(TextEncoding encoding);

  TextEncoding Encoding() const { return encoding_; }

  // The text to show for the bytes.
  QString Decode(std::string_view bytes) const;
  // The text of the bytes from `from` on, up to and with the first line
  // break that ends at least `atLeast` bytes after `from` (all the rest when
  // none does), and `from` moved past them. A text decoded piece by piece
  // like this is the text Decode gives, and every piece but the last ends in
  // a line break.
  QString DecodeLines(std::string_view bytes, std::size_t& from, std::size_t atLeast) const;
  // What the pane lays out a decoded piece by, gathered while decoding it,
  // so that a load reads the text once: the positions of its line breaks
  // ("\n"), in order, and whether it holds a mark.
  struct DecodedLines {
    std::vector<qsizetype> lineBreaks;
    bool marks = false;
  };
  // DecodeLines, with `lines` made anew for the piece.
  QString DecodeLines(std::string_view bytes, std::size_t& from, std::size_t atLeast,
                      DecodedLines& lines) const;

  // The bytes of the text: marks give their bytes back, line breaks become
  // CR LF, and a character the encoding cannot hold becomes "?".
  std::string Encode(QStringView text) const;

  // Text from outside the pane (typed, composed, pasted) as the pane keeps
  // it: every character the encoding cannot hold, and every private-use
  // character of the marks' planes, becomes "?"; a character the encoding
  // holds only one way becomes the character its bytes show as. Nothing of
  // the result is a mark, so nothing of it stands for bytes of its own.
  QString Representable(QStringView text) const;

  // Marks: single bytes at kSingleMarks + byte, pairs at kPairMarks + (first
  // byte << 8 | second byte), and EUC-JP's three-byte codes 8F xx yy (xx and
  // yy from A1 to FE, so clear of the single bytes) at kTripleMarks + (xx << 8
  // | yy). All lie in the supplementary private-use planes, so each is a
  // surrogate pair: one character, never a lone half.
  static constexpr char32_t kSingleMarks = 0xF0000;
  static constexpr char32_t kTripleMarks = 0xF0000;
  static constexpr char32_t kPairMarks = 0x100000;
  // ISO-2022-JP's marks of its own. A byte below 0x80 that is an error only
  // in the mode it was read in (a space in katakana mode, a lead byte with
  // nothing after it in JIS X 0208 mode) at kModeMarks + byte in katakana
  // mode and kModeMarks + 0x100 + byte in JIS X 0208 mode, so that it is
  // saved in that mode again. An escape sequence right after another one (an
  // error that still chooses its mode), ESC xx yy, at kEscapeMarks + (xx << 8
  // | yy), clear of the single bytes and the three-byte codes.
  static constexpr char32_t kModeMarks = 0xF0100;
  static constexpr char32_t kEscapeMarks = 0xF0000;

  static bool IsMark(char32_t codePoint) {
    const auto inRow = [](char32_t byte) { return byte >= 0xA1 && byte <= 0xFE; };
    return (codePoint >= kSingleMarks && codePoint < kSingleMarks + 0x100) ||
           (codePoint >= kPairMarks && codePoint < kPairMarks + 0x10000) ||
           (codePoint >= kTripleMarks + 0xA1A1 && codePoint <= kTripleMarks + 0xFEFE &&
            inRow(codePoint >> 8 & 0xFF) && inRow(codePoint & 0xFF)) ||
           (codePoint >= kModeMarks && codePoint < kModeMarks + 0x200 &&
            (codePoint & 0xFF) < 0x80) ||
           IsEscapeMark(codePoint);
  }
  static bool IsEscapeMark(char32_t codePoint) {
    const char32_t rest = codePoint - kEscapeMarks;
    return rest == 0x2440 || rest == 0x2442 || rest == 0x2842 || rest == 0x2849 || rest == 0x284A;
  }

  // The bytes a mark stands for (one, two or three).
  static std::string MarkBytes(char32_t mark);

  // Whether the code point is one of the invisible ones that stand for an
  // escape sequence in this encoding's text (ISO-2022-JP only): each is a
  // tag character, which Qt keeps with the character before it, so that it
  // is no stop of the cursor of its own.
  bool IsEscape(char32_t codePoint) const;

  // The character a mark shows as in this encoding: for a duplicate code,
  // the character browsers show; 0 for a mark that shows its hex.
  char32_t ShownCharacterOf(char32_t mark) const;
  // The text for other programs: each mark that shows as a character is that
  // character, and the other marks stay as they are.
  QString PlainText(QStringView text) const;

 private:
  explicit PaneCodec(TextEncoding encoding);
  void BuildLegacyTables(const char* iconvName);

  QString DecodeLegacy(std::string_view bytes, std::size_t& from, std::size_t atLeast,
                       DecodedLines* lines) const;
  QString DecodeUtf8(std::string_view bytes, std::size_t& from, std::size_t atLeast,
                     DecodedLines* lines) const;
  QString DecodeUtf16(std::string_view bytes, std::size_t& from, std::size_t atLeast,
                      DecodedLines* lines) const;
  // Writes the bytes the encoding holds a character of outside the marks as
  // to `out` (room for four), and returns their count: 0 when it holds none.
  std::size_t WriteBytesOf(char32_t c, unsigned char* out) const;
  // Encode's bytes written to `bytes`, which has room for the most the text
  // can take; their count.
  std::size_t EncodeInto(QStringView text, unsigned char* bytes) const noexcept;
  // The character the pane shows for a character typed, or 0 for "?".
  char32_t ShownFor(char32_t c) const;

  TextEncoding encoding_;
  // Whether the encoding cuts its bytes by the UTF-8 sequence rule, or is
  // UTF-16 (and then in which byte order).
  bool utf8_;
  bool utf16_;
  bool bigEndian_;
  // Whether the tab and the printable ASCII characters are each a byte of
  // their own, shown and held as themselves (UTF-8, and the legacy encodings
  // as the system's tables read them), so that runs of them are decoded and
  // encoded a register at a time.
  bool asciiRuns_;
  // Whether bytesOf_ is there, for the runs of double-byte characters.
  bool legacyPairs_ = false;
  // The encoding's lead bytes (none for UTF-8 and UTF-16), and the legacy
  // encodings' tables, empty for those two.
  const bool* lead_;
  // The character a unit is shown as, or 0 for a mark: single bytes, pairs
  // (first << 8 | second), and EUC-JP's 0x8F triples (second << 8 | third).
  std::vector<char16_t> singles_, pairs_, triples_;
  // The bytes of a character, big-endian (one, two or three of them), or 0
  // when the encoding cannot hold it; all shown characters lie in the BMP.
  std::vector<std::uint32_t> bytesOf_;
  // The character a typed one shows as once held, or 0 for "?".
  std::vector<char16_t> shownAs_;
  // The character a pair's mark shows as (its bytes as the index), or 0; and
  // a three-byte code's (second << 8 | third), in EUC-JP only.
  std::vector<char16_t> shownMarks_, shownTripleMarks_;
};

}  // namespace slimora::pane
