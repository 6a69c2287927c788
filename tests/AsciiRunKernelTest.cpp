// Every kernel's runs of plain ASCII (the tab, 0x20 to 0x7E) against what
// they must give: the run up to the first other byte or unit, wherever it
// falls against the kernel's registers, nothing read or written past the n
// bytes or units, and every other unit told apart from a plain byte even
// where its low byte is one.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "core/Kernels.h"
#include "tests/KernelTable.h"

namespace slimora {
namespace {

// Lengths past two of the widest register, so that every width's edges are
// met: a run ends right before an edge, on it and right after it.
constexpr std::size_t kLongest = 140;
constexpr char16_t kMarker = 0xEEEE;

// The plain characters in turn, the tab among them.
unsigned char Plain(std::size_t at) {
  return at % 19 == 0 ? 0x09 : static_cast<unsigned char>(0x20 + at % 95);
}

using AsciiRunKernelTest = testing::KernelTest;
INSTANTIATE_TEST_SUITE_P(Table, AsciiRunKernelTest, ::testing::ValuesIn(testing::EveryKernel()),
                         testing::KernelName());

TEST_P(AsciiRunKernelTest, BytesWidenUpToTheFirstOtherByte) {
  // The bytes just outside the plain ones, a line break and the top bits.
  const unsigned char others[] = {0x00, 0x08, 0x0A, 0x0D, 0x1F, 0x7F, 0x80, 0x89, 0xA0, 0xFF};
  for (std::size_t n = 0; n <= kLongest; ++n) {
    for (std::size_t stop = 0; stop <= n; ++stop) {
      for (const unsigned char other : others) {
        if (stop == n && other != others[0]) continue;  // no other byte: once is enough
        // Exactly n bytes, so that the sanitizers see a read past them.
        std::vector<unsigned char> in(n);
        for (std::size_t at = 0; at < n; ++at) in[at] = Plain(at);
        if (stop < n) in[stop] = other;
        std::vector<char16_t> out(n + 80, kMarker);
        const std::size_t run = kernel().widenAscii(in.data(), n, out.data());
        ASSERT_EQ(run, stop) << "n " << n << ", byte " << int{other};
        for (std::size_t at = 0; at < run; ++at) ASSERT_EQ(out[at], in[at]) << "at " << at;
        for (std::size_t at = n; at < out.size(); ++at) ASSERT_EQ(out[at], kMarker) << "past n";
      }
    }
  }
}

TEST_P(AsciiRunKernelTest, UnitsNarrowUpToTheFirstOtherUnit) {
  // Units just outside the plain ones, and units whose low or high byte
  // alone would pass for a plain one (a unit above 0xFF cut to its low byte
  // would).
  const char16_t others[] = {0x0000, 0x000A, 0x001F, 0x007F, 0x0080, 0x00FF, 0x0120,
                             0x2020, 0x3041, 0x0941, 0xD83D, 0xDC00, 0xFF21, 0xFFFF};
  for (std::size_t n = 0; n <= kLongest; ++n) {
    for (std::size_t stop = 0; stop <= n; ++stop) {
      for (const char16_t other : others) {
        if (stop == n && other != others[0]) continue;
        std::vector<char16_t> in(n);
        for (std::size_t at = 0; at < n; ++at) in[at] = Plain(at);
        if (stop < n) in[stop] = other;
        constexpr unsigned char kByteMarker = 0xEE;
        std::vector<unsigned char> out(n + 80, kByteMarker);
        const std::size_t run = kernel().narrowAscii(in.data(), n, out.data());
        ASSERT_EQ(run, stop) << "n " << n << ", unit " << int{other};
        for (std::size_t at = 0; at < run; ++at) ASSERT_EQ(out[at], in[at]) << "at " << at;
        for (std::size_t at = n; at < out.size(); ++at) ASSERT_EQ(out[at], kByteMarker) << "past n";
      }
    }
  }
}

}  // namespace
}  // namespace slimora
