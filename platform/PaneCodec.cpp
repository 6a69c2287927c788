/*
 * Translates between the CP932 bytes of a text pane and the QString shown for them, so that
 * decoding unedited text and encoding it again gives the same bytes. The constructor asks iconv
 * once about each unit and fills lookup tables; decoding, encoding and filtering then only read
 * those tables. A byte or pair without a usable character becomes a mark, a code point offset by
 * the byte value, which encoding turns back into the bytes.
 */
#include "platform/PaneCodec.h"

#include <iconv.h>

#include <stdexcept>

namespace slimora::platform {
namespace {

// One conversion direction of the system's CP932 tables (glibc iconv).
class Converter {
 public:
  // When iconv_open fails the constructor throws, so the destructor never runs on the invalid
  // handle.
  Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("the system has no CP932 conversion (iconv)");
    }
  }
  ~Converter() { ::iconv_close(handle_); }
  // The object owns the iconv handle; a copy would close it a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in` whole; the output's length, or -1 when iconv refuses.
  int Convert(const void* in, std::size_t inLength, void* out, std::size_t outSize) {
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = static_cast<char*>(const_cast<void*>(in));
    char* outPtr = static_cast<char*>(out);
    std::size_t inLeft = inLength, outLeft = outSize;
    if (::iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0) {
      return -1;
    }
    // iconv lowers outLeft by what it wrote: 16 bytes offered and 12 left means 4, one UTF-32 code
    // point.
    return static_cast<int>(outSize - outLeft);
  }

 private:
  iconv_t handle_;
};

// Characters that Qt's text document would not hand back unchanged, or that
// are invisible: their bytes are shown as marks. Tab stays a character.
bool QtKeeps(char32_t c) {
  if (c == 0x09) return true;
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c < 0xA0) return false;
  // U+2028 and U+2029 separate lines and blocks in a Qt document, U+FDD0 and U+FDD1 bound its
  // frames, and U+FFFC stands for an embedded object.
  return c != 0xA0 && c != 0x2028 && c != 0x2029 && c != 0xFDD0 && c != 0xFDD1 && c != 0xFFFC &&
         !(c >= 0xD800 && c < 0xE000);
}

void AppendCodePoint(QString& text, char32_t c) {
  if (c < 0x10000) {
    text.append(QChar(static_cast<char16_t>(c)));
  } else {
    text.append(QChar(QChar::highSurrogate(c)));
    text.append(QChar(QChar::lowSurrogate(c)));
  }
}

}  // namespace

// Built on the first call; if the constructor throws, the next call tries again.
const PaneCodec& PaneCodec::Instance() {
  static const PaneCodec codec;
  return codec;
}

PaneCodec::PaneCodec() {
  Converter decoder("UTF-32LE", "CP932");
  Converter encoder("CP932", "UTF-32LE");
  // A unit shows as its character only when the character converts back to
  // the same bytes: that drops invalid units and the duplicate codes.
  auto shown = [&](const unsigned char* unit, int length) -> char16_t {
    char32_t decoded[4];
    // Exactly 4 bytes means one code point. The 0 returned otherwise is also the tables' sign for
    // "no character".
    if (decoder.Convert(unit, length, decoded, sizeof decoded) != 4) return 0;
    const char32_t c = decoded[0];
    unsigned char back[8];
    // When two codes decode to one character, only the code the encoder picks passes, so bytesOf_
    // has one answer per character. The tables hold 16-bit units, hence the upper limit.
    if (!QtKeeps(c) || c >= 0x10000 || encoder.Convert(&c, 4, back, sizeof back) != length ||
        back[0] != unit[0] || (length == 2 && back[1] != unit[1])) {
      return 0;
    }
    return static_cast<char16_t>(c);
  };
  for (int byte = 0; byte < 256; ++byte) {
    const unsigned char unit = static_cast<unsigned char>(byte);
    // Lead bytes keep 0 here, so one that ends the text decodes to a single-byte mark.
    if (IsLead(unit)) continue;
    if (const char16_t c = shown(&unit, 1)) {
      singles_[byte] = c;
      bytesOf_[c] = static_cast<std::uint16_t>(byte);
    }
  }
  for (int pair = 0x8100; pair < 0x10000; ++pair) {
    const unsigned char unit[2] = {static_cast<unsigned char>(pair >> 8),
                                   static_cast<unsigned char>(pair)};
    if (!IsLead(unit[0])) continue;
    if (const char16_t c = shown(unit, 2)) {
      pairs_[pair] = c;
      bytesOf_[c] = static_cast<std::uint16_t>(pair);
    }
  }
}

QString PaneCodec::Decode(std::string_view bytes) const {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char byte = in[i];
    // A lead byte takes the next byte whatever it is: 81 0D 0A gives the pair mark for 810D, then
    // a mark for 0A, and no line break.
    if (IsLead(byte) && i + 1 < n) {
      const unsigned pair = static_cast<unsigned>(byte) << 8 | in[i + 1];
      if (const char16_t c = pairs_[pair]) {
        text.append(QChar(c));
      } else {
        AppendCodePoint(text, kPairMarks + pair);
      }
      // Only CR LF becomes a line break. A lone CR or LF has no entry in singles_ and becomes a
      // mark, so it is not rewritten as CR LF on encoding.
      i += 2;
    } else if (byte == '\r' && i + 1 < n && in[i + 1] == '\n') {
      text.append(QChar(u'\n'));
      i += 2;
    } else {
      if (const char16_t c = singles_[byte]) {
        text.append(QChar(c));
      } else {
        AppendCodePoint(text, kSingleMarks + byte);
      }
      i += 1;
    }
  }
  return text;
}

std::string PaneCodec::MarkBytes(char32_t mark) {
  // Expects a mark; nothing is checked here. kPairMarks + 0x8220 gives the bytes 82 20.
  if (mark >= kPairMarks) {
    const unsigned pair = static_cast<unsigned>(mark - kPairMarks);
    return {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
  }
  return std::string(1, static_cast<char>(mark - kSingleMarks));
}

namespace {

// Walks the text by code point, telling line breaks, marks and the rest apart.
template <class OnLineBreak, class OnMark, class OnOther>
void Walk(QStringView text, OnLineBreak&& lineBreak, OnMark&& mark, OnOther&& other) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t unit = text[i].unicode();
    if (unit == u'\r') {  // CR LF, or a lone CR, from the clipboard
      if (i + 1 < n && text[i + 1] == u'\n') ++i;
      lineBreak();
    } else if (unit == u'\n' || unit == 0x2029 || unit == 0x2028) {
      lineBreak();
    } else if (QChar::isHighSurrogate(unit) && i + 1 < n && text[i + 1].isLowSurrogate()) {
      const char32_t c = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
      ++i;
      if (PaneCodec::IsMark(c)) {
        mark(c);
      } else {
        // The tables have no characters beyond U+FFFF, so unit 0 tells the callbacks that there is
        // no code.
        other(0, c);
      }
    } else {
      other(unit, unit);
    }
  }
}

}  // namespace

std::string PaneCodec::Encode(QStringView text) const {
  std::string bytes;
  // Enough for any text: a unit yields at most two bytes, and a mark's two units also yield at
  // most two.
  bytes.reserve(static_cast<std::size_t>(text.size()) * 2);
  Walk(
      text, [&] { bytes += "\r\n"; }, [&](char32_t mark) { bytes += MarkBytes(mark); },
      [&](char16_t unit, char32_t) {
        // 0 can mean "no code" because NUL itself is never entered in the table.
        const std::uint16_t code = unit != 0 ? bytesOf_[unit] : 0;
        if (code == 0) {
          bytes += '?';
        } else if (code > 0xFF) {
          bytes += static_cast<char>(code >> 8);
          bytes += static_cast<char>(code & 0xFF);
        } else {
          bytes += static_cast<char>(code);
        }
      });
  return bytes;
}

// Uses the same walk and table test as Encode, so the kept text encodes to the same bytes as the
// original. Marks stay, and a surrogate pair that is no mark becomes a single question mark.
QString PaneCodec::Representable(QStringView text) const {
  QString kept;
  kept.reserve(text.size());
  Walk(
      text, [&] { kept.append(QChar(u'\n')); }, [&](char32_t mark) { AppendCodePoint(kept, mark); },
      [&](char16_t unit, char32_t) {
        kept.append(unit != 0 && bytesOf_[unit] != 0 ? QChar(unit) : QChar(u'?'));
      });
  return kept;
}

}  // namespace slimora::platform
