// Whether bytes are UTF-8, and whether they hold more than ASCII: the last
// step of encoding detection, which reads every byte of a file.
#pragma once

#include <cstddef>

namespace slimora::detail {

enum class Utf8Kind {
  Ascii,      // no byte above 0x7F
  Multibyte,  // valid UTF-8 with at least one multi-byte character
  Invalid,    // not UTF-8: a stray, truncated, overlong, surrogate or too large sequence
};

// The forms of the check that the kernel targets (core/Kernels.h) name.
namespace portable {
// Sixteen bytes at a time over ASCII, one character at a time elsewhere.
Utf8Kind ScanUtf8(const unsigned char* bytes, std::size_t n);
}  // namespace portable

#if defined(__x86_64__)
namespace avx2 {
// 32 bytes at a time, every byte class checked with table lookups; only where
// the processor has AVX2.
Utf8Kind ScanUtf8(const unsigned char* bytes, std::size_t n);
}  // namespace avx2
#endif

// The active kernel's scan (core/Kernels.h): the fastest of the above that
// the processor runs.
Utf8Kind ScanUtf8(const unsigned char* bytes, std::size_t n);

}  // namespace slimora::detail
