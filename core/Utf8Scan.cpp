// Built for the baseline machine; the AVX2 scan carries its instruction set
// in a target attribute and runs only where the processor has it.
#include "core/Utf8Scan.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/Kernels.h"
#include "core/Utf8.h"

namespace slimora::detail {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

#if defined(__x86_64__)

// The lookup tables of the vector scan. Each bit names one way two
// neighbouring bytes can be wrong; a pair is wrong when the three tables,
// indexed by the high and low nibble of the first byte and the high nibble of
// the second, agree on a bit.
constexpr std::uint8_t kTooShort = 1 << 0;      // a lead byte not followed by a continuation
constexpr std::uint8_t kTooLong = 1 << 1;       // a continuation after ASCII
constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;      // F4 90..BF, F5..FF followed by 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;     // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5..FF followed by 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;      // a continuation after a continuation
// The cases decided by the first byte's high nibble alone.
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i Table(
    std::uint8_t t0, std::uint8_t t1, std::uint8_t t2, std::uint8_t t3, std::uint8_t t4,
    std::uint8_t t5, std::uint8_t t6, std::uint8_t t7, std::uint8_t t8, std::uint8_t t9,
    std::uint8_t t10, std::uint8_t t11, std::uint8_t t12, std::uint8_t t13, std::uint8_t t14,
    std::uint8_t t15) {
  return _mm256_setr_epi8(
      static_cast<char>(t0), static_cast<char>(t1), static_cast<char>(t2), static_cast<char>(t3),
      static_cast<char>(t4), static_cast<char>(t5), static_cast<char>(t6), static_cast<char>(t7),
      static_cast<char>(t8), static_cast<char>(t9), static_cast<char>(t10), static_cast<char>(t11),
      static_cast<char>(t12), static_cast<char>(t13), static_cast<char>(t14),
      static_cast<char>(t15), static_cast<char>(t0), static_cast<char>(t1), static_cast<char>(t2),
      static_cast<char>(t3), static_cast<char>(t4), static_cast<char>(t5), static_cast<char>(t6),
      static_cast<char>(t7), static_cast<char>(t8), static_cast<char>(t9), static_cast<char>(t10),
      static_cast<char>(t11), static_cast<char>(t12), static_cast<char>(t13),
      static_cast<char>(t14), static_cast<char>(t15));
}

struct Utf8Avx2 {
  __m256i firstHigh, firstLow, secondHigh, nibble, incompleteLimit;
  __m256i error = _mm256_setzero_si256();
  __m256i previous = _mm256_setzero_si256();    // the block before
  __m256i incomplete = _mm256_setzero_si256();  // its last bytes begin a character

  __attribute__((target("avx2"))) Utf8Avx2() {
    firstHigh = Table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                      kTooLong, kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2,
                      kTooShort, kTooShort | kOverlong3 | kSurrogate,
                      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
    firstLow = Table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry,
                     kCarry, kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                     kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge);
    constexpr std::uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
    secondHigh = Table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                       kTooShort, kCont | kOverlong3 | kTooLarge1000 | kOverlong4,
                       kCont | kOverlong3 | kTooLarge, kCont | kSurrogate | kTooLarge,
                       kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort);
    nibble = _mm256_set1_epi8(0x0F);
    // A block is incomplete when its last byte is a lead byte, its second
    // last begins three or four bytes, or its third last begins four.
    incompleteLimit =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  }

  __attribute__((target("avx2"))) void Block(__m256i input) {
    if (_mm256_movemask_epi8(input) == 0) {
      error = _mm256_or_si256(error, incomplete);
      previous = input;
      incomplete = _mm256_setzero_si256();
      return;
    }
    // The bytes one, two and three places back, across the block boundary.
    const __m256i carried = _mm256_permute2x128_si256(previous, input, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(input, carried, 15);
    const __m256i prev2 = _mm256_alignr_epi8(input, carried, 14);
    const __m256i prev3 = _mm256_alignr_epi8(input, carried, 13);

    const __m256i high1 =
        _mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
    const __m256i low1 = _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, nibble));
    const __m256i high2 =
        _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(high1, low1), high2);

    // Third and fourth bytes must be continuations: their bit 7 comes out set
    // here, and the pair tables above have set kTwoConts for exactly them.
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth =
        _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i must23 =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    error = _mm256_or_si256(error, _mm256_xor_si256(must23, special));

    previous = input;
    incomplete = _mm256_subs_epu8(input, incompleteLimit);
  }

  __attribute__((target("avx2"))) bool Failed() const { return !_mm256_testz_si256(error, error); }
};

#endif

}  // namespace

Utf8Kind portable::ScanUtf8(const unsigned char* bytes, std::size_t n) {
  bool multibyte = false;
  std::size_t i = 0;
  while (i < n) {
    // Over ASCII sixteen bytes at a time.
    while (i + 16 <= n) {
      std::uint64_t a, b;
      std::memcpy(&a, bytes + i, 8);
      std::memcpy(&b, bytes + i + 8, 8);
      if (((a | b) & kHighBits) != 0) break;
      i += 16;
    }
    if (i >= n) break;
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(bytes + i, n - i);
    if (length == 0) return Utf8Kind::Invalid;
    multibyte = true;
    i += length;
  }
  return multibyte ? Utf8Kind::Multibyte : Utf8Kind::Ascii;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) Utf8Kind avx2::ScanUtf8(const unsigned char* bytes, std::size_t n) {
  Utf8Avx2 scan;
  __m256i high = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    high = _mm256_or_si256(high, input);
    scan.Block(input);
    // Shift_JIS and EUC-JP texts fail within their first characters; stop early.
    if ((i & 4095) == 0 && scan.Failed()) return Utf8Kind::Invalid;
  }
  // The rest, padded with ASCII: a character cut off by the end then fails,
  // and a padded block also closes one that the last full block left open.
  alignas(32) unsigned char tail[32] = {};
  std::memcpy(tail, bytes + i, n - i);
  const __m256i input = _mm256_load_si256(reinterpret_cast<const __m256i*>(tail));
  high = _mm256_or_si256(high, input);
  scan.Block(input);
  if (scan.Failed()) return Utf8Kind::Invalid;
  return _mm256_movemask_epi8(high) != 0 ? Utf8Kind::Multibyte : Utf8Kind::Ascii;
}
#endif

Utf8Kind ScanUtf8(const unsigned char* bytes, std::size_t n) {
  return ActiveKernel().scanUtf8(bytes, n);
}

}  // namespace slimora::detail
