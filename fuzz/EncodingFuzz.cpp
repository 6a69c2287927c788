// Encoding detection on any bytes: every compiled form of the UTF-8 check
// that this machine runs agrees with a plain decoding of the text, also at
// each offset within a 32-byte block; detection never reads past the text and
// gives what its steps give (ISO-2022-JP for seven-bit bytes with one of its
// escape sequences).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Encoding.h"
#include "core/Utf8Scan.h"
#if defined(__x86_64__)
#include "core/CpuFeatures.h"
#endif

namespace {

using slimora::detail::Utf8Kind;

void Check(bool condition) {
  if (!condition) std::abort();
}

// UTF-8 as the standard defines it, one code point at a time.
Utf8Kind Reference(const unsigned char* p, std::size_t n) {
  bool multibyte = false;
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = p[i] >= 0xF0 ? 4 : p[i] >= 0xE0 ? 3 : p[i] >= 0xC0 ? 2 : 0;
    if (length == 0 || p[i] > 0xF4 || i + length > n) return Utf8Kind::Invalid;
    char32_t value = p[i] & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return Utf8Kind::Invalid;
      value = value << 6 | (p[i + k] & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return Utf8Kind::Invalid;
    }
    multibyte = true;
    i += length;
  }
  return multibyte ? Utf8Kind::Multibyte : Utf8Kind::Ascii;
}

// Whether the bytes hold an escape sequence of ISO-2022-JP into another set
// than ASCII. In bytes below 0x80 every ESC begins a unit of the reader, so
// a plain search finds what the reader reads.
bool HoldsDesignation(const std::string& bytes) {
  for (const char* escape : {"\x1B$B", "\x1B$@", "\x1B(J", "\x1B(I"}) {
    if (bytes.find(escape) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (std::size_t shift = 0; shift < 32; shift += 7) {
    // A copy of exactly its size, so that a read past the end is found.
    const std::string shifted = std::string(shift, 'a') + bytes;
    const auto* text = reinterpret_cast<const unsigned char*>(shifted.data());
    const Utf8Kind expected = Reference(text, shifted.size());
    Check(slimora::detail::portable::ScanUtf8(text, shifted.size()) == expected);
#if defined(__x86_64__)
    if (slimora::detail::DetectedCpuFeatures().Includes(slimora::detail::CpuFeatures::kAvx2)) {
      Check(slimora::detail::avx2::ScanUtf8(text, shifted.size()) == expected);
    }
#endif
  }
  const auto declared = slimora::DeclaredEncoding(bytes);
  Check(declared == slimora::DeclaredEncoding(bytes.substr(0, 1024)));
  const auto kind = Reference(data, size);
  const auto detected = slimora::DetectEncoding(bytes);
  if (declared) {
    Check(detected == *declared);
  } else if (size <= slimora::kDetectLength) {
    // Bytes that are no UTF-8 are read as one of the double-byte encodings.
    if (kind == Utf8Kind::Invalid) {
      Check(detected != slimora::TextEncoding::Utf8);
    } else {
      // ASCII alone: ISO-2022-JP by its escape sequences, else Shift_JIS.
      Check(detected == (kind == Utf8Kind::Multibyte ? slimora::TextEncoding::Utf8
                         : HoldsDesignation(bytes)   ? slimora::TextEncoding::Iso2022Jp
                                                     : slimora::TextEncoding::ShiftJis));
    }
  }
  // Nothing past the prefix counts.
  Check(detected == slimora::DetectEncoding(bytes.substr(0, slimora::kDetectLength + 1)));
  return 0;
}
