#include "core/Encoding.h"

#include <cstddef>

namespace slimora {
namespace {

bool IsValidUtf8WithMultibyte(std::string_view bytes) {
  bool multibyte = false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t min = 0;
    char32_t value = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, min = 0x80, value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, min = 0x800, value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, min = 0x10000, value = c & 0x07;
    } else {
      return false;
    }
    if (n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      value = value << 6 | (p[i + k] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    multibyte = true;
    i += length;
  }
  return multibyte;
}

}  // namespace

const LeadByteSet& LeadBytesOf(TextEncoding encoding) {
  static const LeadByteSet shiftJis = LeadByteSet::CodePage932();
  static const LeadByteSet utf8;
  static const LeadByteSet eucJp = LeadByteSet::FromRanges({{0x8E, 0x8E}, {0xA1, 0xFE}});
  switch (encoding) {
    case TextEncoding::Utf8:
      return utf8;
    case TextEncoding::EucJp:
      return eucJp;
    case TextEncoding::ShiftJis:
      break;
  }
  return shiftJis;
}

TextEncoding DetectEncoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return TextEncoding::Utf8;
  // TODO(encodings): the declared charset of the first 1024 bytes.
  if (IsValidUtf8WithMultibyte(bytes)) return TextEncoding::Utf8;
  return TextEncoding::ShiftJis;
}

std::optional<TextEncoding> EncodingOfLabel(std::string_view) { return std::nullopt; }

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return "UTF-8";
    case TextEncoding::EucJp:
      return "EUC-JP";
    case TextEncoding::ShiftJis:
      break;
  }
  return "Shift_JIS";
}

}  // namespace slimora
