// The text pane's conversion between document bytes (code page 932) and the
// UTF-16 text that Qt edits, exact in both directions for every byte string
// without NUL.
//
// The bytes are cut into units by the lead-byte rule, as the core cuts them.
// A unit is shown as its character only when that character converts back to
// the same bytes and Qt keeps it as it is; CR LF is a line break. Every other
// unit (a lone CR or LF, an invalid pair, a stray byte, a code that converts
// back to other bytes) becomes a mark: a private-use code point of our own,
// outside the code page's user area, that stands for exactly its bytes.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <string>
#include <string_view>

namespace slimora::platform {

class PaneCodec {
 public:
  // The one codec, built from the system's CP932 tables on first use.
  static const PaneCodec& Instance();

  // The text to show for the bytes.
  QString Decode(std::string_view bytes) const;

  // The bytes of the text: marks give their bytes back, line breaks become
  // CR LF, and a character the code page cannot hold becomes "?".
  std::string Encode(QStringView text) const;

  // The text with every character the code page cannot hold (and that is no
  // mark) replaced by "?": what typing or pasting it into the pane keeps.
  QString Representable(QStringView text) const;

  // Marks: single bytes at kSingleMarks + byte, pairs at kPairMarks + (first
  // byte << 8 | second byte). Both lie in the supplementary private-use
  // planes, so each is a surrogate pair: one character, never a lone half.
  static constexpr char32_t kSingleMarks = 0xF0000;
  static constexpr char32_t kPairMarks = 0x100000;

  static bool IsMark(char32_t codePoint) {
    return (codePoint >= kSingleMarks && codePoint < kSingleMarks + 0x100) ||
           (codePoint >= kPairMarks && codePoint < kPairMarks + 0x10000);
  }

  // The bytes a mark stands for (one or two).
  static std::string MarkBytes(char32_t mark);

 private:
  PaneCodec();

  static bool IsLead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  }

  // The character a unit is shown as, or 0 for a mark.
  char16_t singles_[256] = {};
  char16_t pairs_[65536] = {};
  // The bytes of a character (pair units as first << 8 | second), or 0 when
  // the code page cannot hold it. All shown characters lie in the BMP.
  std::uint16_t bytesOf_[65536] = {};
};

}  // namespace slimora::platform
