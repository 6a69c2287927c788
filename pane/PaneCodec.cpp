#include "pane/PaneCodec.h"

#include <iconv.h>

#include <cstring>
#include <span>
#include <stdexcept>

#include "core/Kernels.h"
#include "core/Utf8.h"
#include "core/WrittenString.h"
#include "pane/DecodedText.h"
#include "pane/Iso2022JpCodec.h"

namespace slimora::pane {
namespace {

// One conversion direction of the system's tables (glibc iconv).
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("the system has no iconv conversion from ") + from +
                               " to " + to);
    }
  }
  ~Converter() { ::iconv_close(handle_); }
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
  return c != 0xA0 && c != 0x2028 && c != 0x2029 && c != 0xFDD0 && c != 0xFDD1 && c != 0xFFFC &&
         !(c >= 0xD800 && c < 0xE000) && c <= 0x10FFFF;
}

// The Encoding Standard's indexes, pointer and code point, generated from its
// index files (pane/data) at build time.
struct IndexEntry {
  std::uint16_t pointer;
  char16_t codePoint;
};
constexpr IndexEntry kJis0208[] = {
#include "pane/index-jis0208.inc"
};
constexpr IndexEntry kJis0212[] = {
#include "pane/index-jis0212.inc"
};

// An index by pointer, 0 where it has no code point.
std::vector<char16_t> ByPointer(std::span<const IndexEntry> entries) {
  std::vector<char16_t> table(94 * 120, 0);
  for (const IndexEntry& entry : entries) table.at(entry.pointer) = entry.codePoint;
  return table;
}

// What the Encoding Standard's decoders, and so browsers, show for a pair
// (lead << 8 | trail), or 0 for what they show as an error.
char32_t BrowsersShiftJisPair(unsigned pair, const std::vector<char16_t>& jis0208) {
  const unsigned lead = pair >> 8, trail = pair & 0xFF;
  if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))) return 0;
  if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))) return 0;
  const unsigned pointer =
      (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + trail - (trail < 0x7F ? 0x40 : 0x41);
  if (pointer >= 8836 && pointer <= 10715) return 0xE000 + pointer - 8836;  // user-defined
  return jis0208[pointer];
}
char32_t BrowsersEucJpPair(unsigned pair, const std::vector<char16_t>& jis0208) {
  const unsigned lead = pair >> 8, trail = pair & 0xFF;
  if (lead == 0x8E) return trail >= 0xA1 && trail <= 0xDF ? 0xFF61 + trail - 0xA1 : 0;
  if (lead < 0xA1 || lead > 0xFE || trail < 0xA1 || trail > 0xFE) return 0;
  return jis0208[(lead - 0xA1) * 94 + trail - 0xA1];
}

// The marks' planes (15 and 16): no character of theirs from outside the pane
// is shown or held as itself.
bool InMarkPlanes(char32_t c) { return c >= 0xF0000; }

// What UTF-8 and UTF-16 show as a character: whatever Qt keeps, outside the
// marks' planes.
bool Utf8Shows(char32_t c) { return QtKeeps(c) && !InMarkPlanes(c); }

void AppendCodePoint(QString& text, char32_t c) {
  if (c < 0x10000) {
    text.append(QChar(static_cast<char16_t>(c)));
  } else {
    text.append(QChar(QChar::highSurrogate(c)));
    text.append(QChar(QChar::lowSurrogate(c)));
  }
}

// The bytes of a character in UTF-8, written to `out`: their count.
std::size_t WriteUtf8(char32_t c, unsigned char* out) {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | c >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | c >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | c >> 18);
  out[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

// A character as UTF-16 units in the byte order, written to `out`.
std::size_t WriteUtf16(char32_t c, bool bigEndian, unsigned char* out) {
  auto unit = [&](char16_t u, unsigned char* to) {
    const auto high = static_cast<unsigned char>(u >> 8), low = static_cast<unsigned char>(u);
    to[0] = bigEndian ? high : low;
    to[1] = bigEndian ? low : high;
  };
  if (c < 0x10000) {
    unit(static_cast<char16_t>(c), out);
    return 2;
  }
  unit(QChar::highSurrogate(c), out);
  unit(QChar::lowSurrogate(c), out + 2);
  return 4;
}

// The bytes a mark stands for (see MarkBytes), written to `out`.
std::size_t WriteMarkBytes(char32_t mark, unsigned char* out) {
  if (PaneCodec::IsEscapeMark(mark)) {
    const unsigned rest = static_cast<unsigned>(mark - PaneCodec::kEscapeMarks);
    out[0] = 0x1B;
    out[1] = static_cast<unsigned char>(rest >> 8);
    out[2] = static_cast<unsigned char>(rest & 0xFF);
    return 3;
  }
  if (mark >= PaneCodec::kModeMarks && mark < PaneCodec::kModeMarks + 0x200) {
    out[0] = static_cast<unsigned char>(mark & 0xFF);
    return 1;
  }
  if (mark >= PaneCodec::kTripleMarks + 0xA1A1 && mark < PaneCodec::kPairMarks) {
    const unsigned rest = static_cast<unsigned>(mark - PaneCodec::kTripleMarks);
    out[0] = 0x8F;
    out[1] = static_cast<unsigned char>(rest >> 8);
    out[2] = static_cast<unsigned char>(rest & 0xFF);
    return 3;
  }
  if (mark >= PaneCodec::kPairMarks) {
    const unsigned pair = static_cast<unsigned>(mark - PaneCodec::kPairMarks);
    out[0] = static_cast<unsigned char>(pair >> 8);
    out[1] = static_cast<unsigned char>(pair & 0xFF);
    return 2;
  }
  out[0] = static_cast<unsigned char>(mark - PaneCodec::kSingleMarks);
  return 1;
}

// The tab and the printable ASCII characters: in every encoding but UTF-16
// each is its own byte, and the kernels take runs of them a register at a
// time.
bool IsPlainAscii(unsigned unit) { return (unit >= 0x20 && unit < 0x7F) || unit == 0x09; }

// Hands the code point at `i` to the callback of its kind, telling line
// breaks, marks and the rest apart, and returns where the next one begins;
// a lone surrogate half is passed on as itself.
template <class OnLineBreak, class OnMark, class OnOther>
qsizetype Step(const char16_t* text, qsizetype n, qsizetype i, OnLineBreak&& lineBreak,
               OnMark&& mark, OnOther&& other) {
  const char16_t unit = text[i];
  if (unit == u'\r') {  // CR LF, or a lone CR, from the clipboard
    lineBreak();
    return i + 1 < n && text[i + 1] == u'\n' ? i + 2 : i + 1;
  }
  if (unit == u'\n' || unit == 0x2029 || unit == 0x2028) {
    lineBreak();
  } else if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(text[i + 1])) {
    const char32_t c = QChar::surrogateToUcs4(unit, text[i + 1]);
    if (PaneCodec::IsMark(c)) {
      mark(c);
    } else {
      other(c);
    }
    return i + 2;
  } else {
    other(char32_t{unit});
  }
  return i + 1;
}

// Walks the text by code point (see Step).
template <class OnLineBreak, class OnMark, class OnOther>
void Walk(QStringView text, OnLineBreak&& lineBreak, OnMark&& mark, OnOther&& other) {
  const char16_t* units = text.utf16();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) i = Step(units, n, i, lineBreak, mark, other);
}

}  // namespace

const PaneCodec& PaneCodec::ShiftJis() { return For(TextEncoding::ShiftJis); }

const PaneCodec& PaneCodec::For(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: {
      static const PaneCodec utf8(TextEncoding::Utf8);
      return utf8;
    }
    case TextEncoding::EucJp: {
      static const PaneCodec eucJp(TextEncoding::EucJp);
      return eucJp;
    }
    case TextEncoding::Utf16Le: {
      static const PaneCodec utf16Le(TextEncoding::Utf16Le);
      return utf16Le;
    }
    case TextEncoding::Utf16Be: {
      static const PaneCodec utf16Be(TextEncoding::Utf16Be);
      return utf16Be;
    }
    case TextEncoding::Iso2022Jp: {
      static const PaneCodec iso2022Jp(TextEncoding::Iso2022Jp);
      return iso2022Jp;
    }
    case TextEncoding::ShiftJis:
      break;
  }
  static const PaneCodec shiftJis(TextEncoding::ShiftJis);
  return shiftJis;
}

PaneCodec::PaneCodec(TextEncoding encoding)
    : encoding_(encoding),
      utf8_(UnitRuleOf(encoding) == UnitRule::kUtf8Sequences),
      utf16_(encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be),
      bigEndian_(encoding == TextEncoding::Utf16Be),
      asciiRuns_(utf8_),
      lead_(LeadBytesOf(encoding).Members()) {
  if (encoding == TextEncoding::ShiftJis) {
    BuildLegacyTables("CP932");
  } else if (encoding == TextEncoding::EucJp) {
    BuildLegacyTables("EUC-JP-MS");
  } else if (encoding == TextEncoding::Iso2022Jp) {
    shownMarks_ = iso2022jp::ShownPairMarks();
  }
}

void PaneCodec::BuildLegacyTables(const char* iconvName) {
  singles_.assign(256, 0);
  pairs_.assign(65536, 0);
  bytesOf_.assign(65536, 0);
  shownAs_.assign(65536, 0);
  const bool triples = encoding_ == TextEncoding::EucJp;
  if (triples) triples_.assign(65536, 0);

  Converter decoder("UTF-32LE", iconvName);
  Converter encoder(iconvName, "UTF-32LE");
  // A unit shows as its character only when the character converts back to
  // the same bytes: that drops invalid units and the duplicate codes.
  auto shown = [&](const unsigned char* unit, int length) -> char16_t {
    char32_t decoded[4];
    if (decoder.Convert(unit, static_cast<std::size_t>(length), decoded, sizeof decoded) != 4) {
      return 0;
    }
    const char32_t c = decoded[0];
    unsigned char back[8];
    if (!QtKeeps(c) || c >= 0x10000 || encoder.Convert(&c, 4, back, sizeof back) != length) {
      return 0;
    }
    for (int k = 0; k < length; ++k) {
      if (back[k] != unit[k]) return 0;
    }
    return static_cast<char16_t>(c);
  };
  auto keep = [&](char16_t c, std::uint32_t bytes) {
    bytesOf_[c] = bytes;
    shownAs_[c] = c;
  };
  for (int byte = 1; byte < 256; ++byte) {
    const unsigned char unit = static_cast<unsigned char>(byte);
    if (lead_[byte] || (triples && byte == 0x8F)) continue;
    if (const char16_t c = shown(&unit, 1)) {
      singles_[unit] = c;
      keep(c, unit);
    }
  }
  for (unsigned pair = 0x8000; pair < 0x10000; ++pair) {
    const unsigned char unit[2] = {static_cast<unsigned char>(pair >> 8),
                                   static_cast<unsigned char>(pair)};
    if (!lead_[unit[0]] || unit[1] == 0) continue;
    if (const char16_t c = shown(unit, 2)) {
      pairs_[pair] = c;
      keep(c, pair);
    }
  }
  if (triples) {
    for (unsigned rest = 0xA1A1; rest <= 0xFEFE; ++rest) {
      const unsigned char unit[3] = {0x8F, static_cast<unsigned char>(rest >> 8),
                                     static_cast<unsigned char>(rest)};
      if (unit[2] < 0xA1 || unit[2] == 0xFF) continue;
      if (const char16_t c = shown(unit, 3)) {
        triples_[rest] = c;
        keep(c, 0x8F0000u | rest);
      }
    }
  }
  // Where the system's tables and the browsers' decoders part, the code shows
  // as the browsers' character. When that character is held as this code, it
  // simply shows as itself (and the system's character becomes one typed one
  // way only); otherwise the code stays a mark that keeps its bytes and shows
  // as the browsers' character: Shift_JIS's NEC and IBM duplicates, whose
  // characters convert back to other codes, and EUC-JP's rows 89 to 92, the
  // NEC-selected IBM extensions, which the system reads as private-use
  // characters (no longer held at all: typed, one becomes "?").
  auto follow = [&](char16_t& shown, char16_t& shownMark, std::uint32_t code, char32_t browsers) {
    if (browsers == 0 || browsers == shown || !QtKeeps(browsers)) return;
    const auto character = static_cast<char16_t>(browsers);
    const char16_t before = shown;
    if (before != 0 && bytesOf_[before] == code) bytesOf_[before] = 0, shownAs_[before] = 0;
    unsigned char bytes[8];
    const int length = encoder.Convert(&browsers, 4, bytes, sizeof bytes);
    std::uint32_t held = 0;
    for (int k = 0; k < length; ++k) held = held << 8 | bytes[k];
    if (length > 0 && held == code) {
      bytesOf_[character] = code;
      shown = character;
      shownAs_[character] = character;
    } else {
      shown = 0;
      shownMark = character;
    }
  };
  const std::vector<char16_t> jis0208 = ByPointer(kJis0208);
  shownMarks_.assign(65536, 0);
  for (unsigned pair = 0x8000; pair < 0x10000; ++pair) {
    if (!lead_[pair >> 8] || (pair & 0xFF) == 0) continue;
    follow(pairs_[pair], shownMarks_[pair], pair,
           triples ? BrowsersEucJpPair(pair, jis0208) : BrowsersShiftJisPair(pair, jis0208));
  }
  if (triples) {
    const std::vector<char16_t> jis0212 = ByPointer(kJis0212);
    shownTripleMarks_.assign(65536, 0);
    for (unsigned rest = 0xA1A1; rest <= 0xFEFE; ++rest) {
      if ((rest & 0xFF) < 0xA1 || (rest & 0xFF) == 0xFF) continue;
      follow(triples_[rest], shownTripleMarks_[rest], 0x8F0000u | rest,
             jis0212[((rest >> 8) - 0xA1) * 94 + (rest & 0xFF) - 0xA1]);
    }
  }
  // Characters the converter encodes one way only (in code page 932 the wave
  // dash U+301C, which input methods produce, to 81 60, shown as U+FF5E): a
  // typed one is held as those bytes and shows as what they decode to.
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (bytesOf_[c] != 0 || !QtKeeps(c)) continue;
    unsigned char bytes[8];
    const int length = encoder.Convert(&c, 4, bytes, sizeof bytes);
    char16_t shownAs = 0;
    std::uint32_t packed = 0;
    if (length == 1 && !lead_[bytes[0]]) {
      shownAs = singles_[bytes[0]], packed = bytes[0];
    } else if (length == 2 && lead_[bytes[0]]) {
      packed = static_cast<std::uint32_t>(bytes[0]) << 8 | bytes[1];
      shownAs = pairs_[packed];
    } else if (length == 3 && triples && bytes[0] == 0x8F) {
      packed = 0x8F0000u | static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
      shownAs = triples_[packed & 0xFFFF];
    }
    if (shownAs != 0) {
      bytesOf_[c] = packed;
      shownAs_[c] = shownAs;
    }
  }
  // Runs of plain ASCII go a register at a time where each such byte is a
  // character of its own, shown and held as itself.
  legacyPairs_ = true;
  asciiRuns_ = true;
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    if (IsPlainAscii(byte)) {
      asciiRuns_ = asciiRuns_ && !lead_[byte] && singles_[byte] == byte && bytesOf_[byte] == byte;
    }
  }
}

QString PaneCodec::Decode(std::string_view bytes) const {
  std::size_t from = 0;
  return DecodeLines(bytes, from, bytes.size());
}

QString PaneCodec::DecodeLines(std::string_view bytes, std::size_t& from,
                               std::size_t atLeast) const {
  if (encoding_ == TextEncoding::Iso2022Jp) {
    return iso2022jp::DecodeLines(bytes, from, atLeast, nullptr);
  }
  if (utf16_) return DecodeUtf16(bytes, from, atLeast, nullptr);
  return utf8_ ? DecodeUtf8(bytes, from, atLeast, nullptr)
               : DecodeLegacy(bytes, from, atLeast, nullptr);
}

QString PaneCodec::DecodeLines(std::string_view bytes, std::size_t& from, std::size_t atLeast,
                               DecodedLines& lines) const {
  lines.lineBreaks.clear();
  lines.marks = false;
  if (encoding_ == TextEncoding::Iso2022Jp) {
    return iso2022jp::DecodeLines(bytes, from, atLeast, &lines);
  }
  if (utf16_) return DecodeUtf16(bytes, from, atLeast, &lines);
  return utf8_ ? DecodeUtf8(bytes, from, atLeast, &lines)
               : DecodeLegacy(bytes, from, atLeast, &lines);
}

// The decoders read a unit at a time, and a line break is a unit of its own
// that no other unit takes a byte of: a piece ends right after one.

QString PaneCodec::DecodeLegacy(std::string_view bytes, std::size_t& from, std::size_t atLeast,
                                DecodedLines* lines) const {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t enough = atLeast < n - from ? from + atLeast : n;
  DecodedText text(enough - from, lines);
  const bool triples = !triples_.empty();
  std::size_t i = from;
  while (i < n) {
    const unsigned char byte = in[i];
    if (asciiRuns_ && IsPlainAscii(byte)) {
      if (const std::size_t run = text.PutAscii(in + i, n - i)) {
        i += run;
        continue;
      }
    }
    if (lead_[byte] && i + 1 < n) {
      // The pairs of a run of double-byte characters, one after another.
      do {
        const unsigned pair = static_cast<unsigned>(in[i]) << 8 | in[i + 1];
        if (const char16_t c = pairs_[pair]) {
          text.Put(c);
        } else {
          text.PutCodePoint(kPairMarks + pair);
        }
        i += 2;
      } while (i + 1 < n && lead_[in[i]]);
    } else if (byte == '\r' && i + 1 < n && in[i + 1] == '\n') {
      text.PutLineBreak();
      i += 2;
      if (i >= enough) break;
    } else if (triples && byte == 0x8F && i + 2 < n &&
               (triples_[static_cast<unsigned>(in[i + 1]) << 8 | in[i + 2]] != 0 ||
                shownTripleMarks_[static_cast<unsigned>(in[i + 1]) << 8 | in[i + 2]] != 0)) {
      // A three-byte character; otherwise 0x8F is a byte of its own and the
      // two after it pair up, as the line-break rule reads them.
      const unsigned rest = static_cast<unsigned>(in[i + 1]) << 8 | in[i + 2];
      if (const char16_t c = triples_[rest]) {
        text.Put(c);
      } else {
        text.PutCodePoint(kTripleMarks + rest);
      }
      i += 3;
    } else {
      if (const char16_t c = singles_[byte]) {
        text.Put(c);
      } else {
        text.PutCodePoint(kSingleMarks + byte);
      }
      i += 1;
    }
  }
  from = i;
  return text.Take();
}

QString PaneCodec::DecodeUtf8(std::string_view bytes, std::size_t& from, std::size_t atLeast,
                              DecodedLines* lines) const {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t enough = atLeast < n - from ? from + atLeast : n;
  DecodedText text(enough - from, lines);
  std::size_t i = from;
  while (i < n) {
    const unsigned char byte = in[i];
    if (IsPlainAscii(byte)) {
      if (const std::size_t run = text.PutAscii(in + i, n - i)) {
        i += run;
        continue;
      }
    }
    if (byte == '\r' && i + 1 < n && in[i + 1] == '\n') {
      text.PutLineBreak();
      i += 2;
      if (i >= enough) break;
      continue;
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
      // The characters of three bytes (all of Japanese) one after another,
      // each checked as the sequence rule does: continuations, no overlong
      // form, no surrogate, shown as itself.
      std::size_t at = i;
      while (at + 2 < n && in[at] >= 0xE0 && in[at] <= 0xEF && (in[at + 1] & 0xC0) == 0x80 &&
             (in[at + 2] & 0xC0) == 0x80) {
        const char32_t c =
            (in[at] & 0x0Fu) << 12 | (in[at + 1] & 0x3Fu) << 6 | (in[at + 2] & 0x3Fu);
        if (c < 0x800 || (c >= 0xD800 && c < 0xE000) || !Utf8Shows(c)) break;
        text.Put(static_cast<char16_t>(c));
        at += 3;
      }
      if (at != i) {
        i = at;
        continue;
      }
    }
    const std::size_t length = Utf8SequenceLength(in + i, n - i);
    const char32_t c = Utf8CodePoint(in + i, length);
    if (length != 0 && Utf8Shows(c)) {
      text.PutCodePoint(c);
      i += length;
    } else {
      // Invalid, or no character of its own in the pane: each of its bytes is
      // a mark, and the bytes after an invalid first one are read afresh.
      const std::size_t marked = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < marked; ++k) text.PutCodePoint(kSingleMarks + in[i + k]);
      i += marked;
    }
  }
  from = i;
  return text.Take();
}

QString PaneCodec::DecodeUtf16(std::string_view bytes, std::size_t& from, std::size_t atLeast,
                               DecodedLines* lines) const {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t enough = atLeast < n - from ? from + atLeast : n;
  // A unit a character, mostly: room for one QChar every two bytes.
  DecodedText text((enough - from) / 2, lines);
  const unsigned high = bigEndian_ ? 0 : 1;  // the offset of a unit's high byte
  auto unitAt = [&](std::size_t at) {
    return static_cast<char16_t>(in[at + high] << 8 | in[at + 1 - high]);
  };
  auto mark = [&](std::size_t at) {
    text.PutCodePoint(kPairMarks + (static_cast<char32_t>(in[at]) << 8 | in[at + 1]));
  };
  std::size_t i = from;
  while (i + 1 < n) {
    const char16_t unit = unitAt(i);
    if (unit >= 0x20 && unit < 0x7F) {
      text.Put(unit);
      i += 2;
    } else if (unit == u'\r' && i + 3 < n && unitAt(i + 2) == u'\n') {
      text.PutLineBreak();
      i += 4;
      if (i >= enough) {
        from = i;
        return text.Take();
      }
    } else if (QChar::isHighSurrogate(unit) && i + 3 < n && QChar::isLowSurrogate(unitAt(i + 2))) {
      const char16_t low = unitAt(i + 2);
      if (Utf8Shows(QChar::surrogateToUcs4(unit, low))) {
        text.Put(unit);
        text.Put(low);
      } else {
        // A character of the marks' planes, or one Qt would not keep.
        mark(i);
        mark(i + 2);
      }
      i += 4;
    } else {
      // Qt keeps no lone surrogate: those are marks too.
      if (Utf8Shows(unit)) {
        text.Put(unit);
      } else {
        mark(i);
      }
      i += 2;
    }
  }
  if (i < n) text.PutCodePoint(kSingleMarks + in[i++]);  // an odd trailing byte
  from = i;
  return text.Take();
}

std::string PaneCodec::MarkBytes(char32_t mark) {
  unsigned char bytes[3];
  return {reinterpret_cast<const char*>(bytes), WriteMarkBytes(mark, bytes)};
}

char32_t PaneCodec::ShownCharacterOf(char32_t mark) const {
  if (!IsMark(mark) || shownMarks_.empty()) return 0;
  if (mark >= kPairMarks) return shownMarks_[mark - kPairMarks];
  if (mark >= kTripleMarks + 0xA1A1 && !shownTripleMarks_.empty())
    return shownTripleMarks_[mark - kTripleMarks];
  return 0;
}

bool PaneCodec::IsEscape(char32_t codePoint) const {
  return encoding_ == TextEncoding::Iso2022Jp && iso2022jp::IsEscape(codePoint);
}

QString PaneCodec::PlainText(QStringView text) const {
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
      const char32_t c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      if (const char32_t shown = ShownCharacterOf(c)) {
        plain.append(QChar(static_cast<char16_t>(shown)));
        ++i;
        continue;
      }
      if (IsEscape(c)) {  // the bytes' business, no character of the text
        ++i;
        continue;
      }
    }
    plain.append(text[i]);
  }
  return plain;
}

std::size_t PaneCodec::WriteBytesOf(char32_t c, unsigned char* out) const {
  if (utf16_) return Utf8Shows(c) ? WriteUtf16(c, bigEndian_, out) : 0;
  if (utf8_) return Utf8Shows(c) ? WriteUtf8(c, out) : 0;
  const std::uint32_t code = c < 0x10000 ? bytesOf_[c] : 0;
  if (code == 0) return 0;
  std::size_t length = 0;
  if (code > 0xFFFF) out[length++] = static_cast<unsigned char>(code >> 16);
  if (code > 0xFF) out[length++] = static_cast<unsigned char>(code >> 8 & 0xFF);
  out[length++] = static_cast<unsigned char>(code & 0xFF);
  return length;
}

char32_t PaneCodec::ShownFor(char32_t c) const {
  if (utf8_ || utf16_) return Utf8Shows(c) ? c : 0;
  return c < 0x10000 ? shownAs_[c] : 0;
}

std::string PaneCodec::Encode(QStringView text) const {
  if (encoding_ == TextEncoding::Iso2022Jp) return iso2022jp::Encode(text);
  // Room for the most bytes a unit can take: in UTF-16 a lone LF's CR LF, a
  // unit each; elsewhere a character of three bytes (UTF-8, EUC-JP's 0x8F
  // codes) or a line break's two. A mark, two units, takes at most three.
  const auto units = static_cast<std::size_t>(text.size());
  const std::size_t most = utf16_ ? 4 : utf8_ || !triples_.empty() ? 3 : 2;
  return detail::WrittenString(units * most, [&](char* bytes) noexcept {
    return EncodeInto(text, reinterpret_cast<unsigned char*>(bytes));
  });
}

std::size_t PaneCodec::EncodeInto(QStringView text, unsigned char* bytes) const noexcept {
  using namespace std::string_view_literals;
  const std::string_view lineBreak = !utf16_ ? "\r\n"sv : bigEndian_ ? "\0\r\0\n"sv : "\r\0\n\0"sv;
  const detail::NarrowAsciiFunction narrowAscii = detail::ActiveKernel().narrowAscii;
  const char16_t* units = text.utf16();
  const qsizetype n = text.size();
  unsigned char* out = bytes;
  for (qsizetype i = 0; i < n;) {
    if (asciiRuns_ && IsPlainAscii(units[i])) {
      // A run of a byte a unit, which the room for the rest always holds.
      const std::size_t run = narrowAscii(units + i, static_cast<std::size_t>(n - i), out);
      out += run;
      i += static_cast<qsizetype>(run);
      continue;
    }
    if (legacyPairs_) {
      // A run of double-byte characters; anything else (a line break, a
      // surrogate, a character of one or three bytes or of none) has a
      // code of 0, of one byte or above 0xFFFF.
      const qsizetype start = i;
      for (std::uint32_t code; i < n && (code = bytesOf_[units[i]]) > 0xFF && code <= 0xFFFF; ++i) {
        out[0] = static_cast<unsigned char>(code >> 8);
        out[1] = static_cast<unsigned char>(code & 0xFF);
        out += 2;
      }
      if (i != start) continue;
    } else if (utf8_) {
      // A run of characters of three bytes: neither a surrogate nor a line
      // separator nor a character Qt would not keep.
      const qsizetype start = i;
      for (char16_t c; i < n && (c = units[i]) >= 0x800 && !QChar::isSurrogate(c) && Utf8Shows(c);
           ++i) {
        out[0] = static_cast<unsigned char>(0xE0 | c >> 12);
        out[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        out += 3;
      }
      if (i != start) continue;
    }
    i = Step(
        units, n, i,
        [&] {
          std::memcpy(out, lineBreak.data(), lineBreak.size());
          out += lineBreak.size();
        },
        [&](char32_t mark) { out += WriteMarkBytes(mark, out); },
        [&](char32_t c) {
          const std::size_t length = WriteBytesOf(c, out);
          out += length != 0 ? length : WriteBytesOf(U'?', out);
        });
  }
  return static_cast<std::size_t>(out - bytes);
}

QString PaneCodec::Representable(QStringView text) const {
  if (encoding_ == TextEncoding::Iso2022Jp) return iso2022jp::Representable(text);
  QString kept;
  kept.reserve(text.size());
  Walk(
      text, [&] { kept.append(QChar(u'\n')); }, [&](char32_t) { kept.append(QChar(u'?')); },
      [&](char32_t c) {
        const char32_t shown = ShownFor(c);
        AppendCodePoint(kept, shown != 0 ? shown : U'?');
      });
  return kept;
}

}  // namespace slimora::pane
