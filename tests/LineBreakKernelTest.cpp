#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DocumentText.h"
#include "core/Kernels.h"
#include "tests/Bytes.h"
#include "tests/KernelTable.h"

namespace slimora {
namespace {

using testing::Hex;
using testing::ToHex;

const LeadByteSet kShiftJis = LeadByteSet::CodePage932();
const LeadByteSet kNoLeadBytes;

// The reference: lone CRs and LFs made CR LF, walking the text one unit at a
// time (a lead byte takes the next byte with it, CR LF is one break).
std::string ReferenceNormalize(std::string_view text, const LeadByteSet& leadBytes) {
  std::string result;
  for (std::size_t p = 0; p < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[p]);
    if (byte == 0x0A) {
      result += "\r\n";
      p += 1;
    } else if (byte == 0x0D) {
      result += "\r\n";
      p += p + 1 < text.size() && text[p + 1] == '\n' ? 2 : 1;
    } else if (leadBytes.Contains(byte)) {
      result += text.substr(p, 2);
      p += 2;
    } else {
      result += text[p];
      p += 1;
    }
  }
  return result;
}

// Runs one kernel twice: on a copy of the text in a buffer of its own size,
// where the sanitizers see any read past its end, and with line feeds right
// after it, which such a read would take for part of it. Marker bytes after
// the output show a write past its end.
std::string NormalizeWith(const detail::Kernel& kernel, std::string_view text,
                          const LeadByteSet& leadBytes) {
  const detail::LineBreakLeads leads = detail::LineBreakLeadsOf(leadBytes);
  auto run = [&](const std::vector<unsigned char>& in) {
    const detail::LoneBreaks lone = kernel.countLone(in.data(), text.size(), leads);
    if (lone.count > text.size()) return std::string("more lone breaks than bytes");
    // Room for the longest result, so that a wrong count shows as a wrong result.
    constexpr unsigned char kMarker = 0xEE;
    std::vector<unsigned char> out(2 * text.size() + 64, kMarker);
    kernel.writeNormalized(in.data(), text.size(), leads, lone, out.data());
    const auto end = out.begin() + static_cast<std::ptrdiff_t>(text.size() + lone.count);
    if (std::any_of(end, out.end(), [](unsigned char byte) { return byte != kMarker; })) {
      return std::string("written past the end");
    }
    return std::string(out.begin(), end);
  };
  std::vector<unsigned char> in(text.begin(), text.end());
  const std::string alone = run(in);
  in.resize(text.size() + 128, detail::kLf);
  return run(in) == alone ? alone : "read past the end";
}

// Every kernel's two passes against the reference, one case each.
class LineBreakKernelTest : public testing::KernelTest {
 protected:
  std::string Normalize(std::string_view text, const LeadByteSet& leadBytes) const {
    return NormalizeWith(kernel(), text, leadBytes);
  }
};
INSTANTIATE_TEST_SUITE_P(Table, LineBreakKernelTest, ::testing::ValuesIn(testing::EveryKernel()),
                         testing::KernelName());

// Sets that are not code page 932: one with a lead byte below 0x80 takes the
// one-by-one look at every break; one holding CR and LF the unit-by-unit path.
const LeadByteSet kLowLeadBytes = LeadByteSet::FromRanges({{0x41, 0x41}, {0x82, 0x82}});
const LeadByteSet kBreakLeadBytes =
    LeadByteSet::FromRanges({{0x0A, 0x0A}, {0x0D, 0x0D}, {0x82, 0x82}});

std::string Repeat(std::string_view hex, int times) {
  std::string bytes;
  for (int i = 0; i < times; ++i) bytes += Hex(hex);
  return bytes;
}

// Texts of 300 bytes, so that the wide loops take three chunks, 64 to 127 being
// the one in the middle, and the exact loops the rest.
TEST_P(LineBreakKernelTest, ChunkEdges) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::size_t, std::string>> bytes;  // where, and what, in a text of 'a's
    std::size_t growsShiftJis;
    std::size_t growsPlain;
  };
  const Row rows[] = {
      {"no break", {}, 0, 0},
      {"lone LF and CR at the first bytes of the text", {{0, Hex("0A 0D")}}, 2, 2},
      {"lone LF at byte 0 of a chunk", {{64, Hex("0A")}}, 1, 1},
      {"lone LF at byte 63 of a chunk", {{127, Hex("0A")}}, 1, 1},
      {"lone CR at byte 63 of a chunk", {{127, Hex("0D")}}, 1, 1},
      {"CR at byte 63, LF at byte 0 of the next", {{127, Hex("0D 0A")}}, 0, 0},
      {"CR at byte 63, CR at byte 0 of the next", {{127, Hex("0D 0D")}}, 2, 2},
      {"lead byte at 63, LF at 64", {{127, Hex("82 0A")}}, 0, 1},
      {"lead bytes at 62 and 63, LF at 64", {{126, Hex("82 82 0A")}}, 1, 1},
      {"CR as second byte at 63, LF at 64", {{126, Hex("82 0D 0A")}}, 1, 0},
      {"lead byte at 63, CR at 64 as its second byte, LF at 65", {{127, Hex("82 0D 0A")}}, 1, 0},
      {"two lone breaks in a chunk", {{70, Hex("0A")}, {100, Hex("0D")}}, 2, 2},
      {"three lone breaks in a chunk", {{70, Hex("0A")}, {80, Hex("0D")}, {90, Hex("0A")}}, 3, 3},
      {"LF CR, LF CR", {{64, Hex("0A 0D 0A 0D")}}, 2, 2},
      {"a chunk of LFs", {{64, Repeat("0A", 64)}}, 64, 64},
      {"a chunk of CRs", {{64, Repeat("0D", 64)}}, 64, 64},
      {"a chunk of CR LF", {{64, Repeat("0D 0A", 32)}}, 0, 0},
      {"a chunk of lead byte and LF", {{64, Repeat("82 0A", 32)}}, 0, 32},
      {"breaks in the last two bytes", {{298, Hex("0A 0D")}}, 2, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text(300, 'a');
    for (const auto& [at, bytes] : row.bytes) text.replace(at, bytes.size(), bytes);
    for (const auto& [leadBytes, grows] :
         {std::pair{&kShiftJis, row.growsShiftJis}, std::pair{&kNoLeadBytes, row.growsPlain},
          std::pair{&kLowLeadBytes, std::size_t{0}}}) {
      const std::string expected = ReferenceNormalize(text, *leadBytes);
      if (leadBytes != &kLowLeadBytes) {
        ASSERT_EQ(expected.size(), text.size() + grows);
      }
      EXPECT_EQ(ToHex(Normalize(text, *leadBytes)), ToHex(expected));
      if (active()) {
        EXPECT_EQ(ToHex(NormalizeLineBreaks(text, *leadBytes)), ToHex(expected));
      }
    }
  }
}

// The wide loops stop where the room they need runs out; at every length the
// exact loops must take over without a byte lost or written past the end.
TEST_P(LineBreakKernelTest, EveryLengthUpTo400) {
  for (std::size_t length = 1; length <= 400; ++length) {
    SCOPED_TRACE(length);
    std::string first(length, 'a');
    first.front() = '\n';  // the only insertion at the start
    std::string last(length, 'a');
    last.back() = '\r';  // the only insertion after the last byte
    std::string both = first;
    both.back() = '\n';
    for (const std::string& text : {first, last, both}) {
      const std::string expected = ReferenceNormalize(text, kShiftJis);
      ASSERT_EQ(ToHex(Normalize(text, kShiftJis)), ToHex(expected));
    }
  }
}

// The public function is checked with the kernel it runs on, and with a set
// holding CR and LF, which no kernel takes.
TEST_P(LineBreakKernelTest, MatchesTheReferenceOnRandomTexts) {
  std::mt19937 random(932);
  // Mostly CR, LF and lead bytes, so that they meet at every offset.
  const std::string alphabet = Hex("0D 0A 0D 0A 0D 0A 82 82 82 81 41 40 00 E0");
  for (int round = 0; round < 4000; ++round) {
    const std::string text = testing::RandomText(random, alphabet, round % 400);
    for (const LeadByteSet* leadBytes :
         {&kNoLeadBytes, &kShiftJis, &kLowLeadBytes, &kBreakLeadBytes}) {
      const std::string expected = ReferenceNormalize(text, *leadBytes);
      if (leadBytes != &kBreakLeadBytes) {
        ASSERT_EQ(ToHex(Normalize(text, *leadBytes)), ToHex(expected)) << "input " << ToHex(text);
      }
      if (active()) {
        const std::string normalized = NormalizeLineBreaks(text, *leadBytes);
        ASSERT_TRUE(normalized == expected) << ToHex(normalized) << " for " << ToHex(text);
      }
    }
  }
}

// LF lines of 'a's, seeded: the text most files have.
std::string LfLines(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<std::size_t> lineLength(4, 90);
  std::string text;
  while (text.size() < length) text.append(lineLength(random), 'a').push_back('\n');
  text.resize(length);
  return text;
}

// Texts of several 4 KB runs. The counting pass tallies a run's LFs when the
// run before was plain and takes other runs chunk by chunk; what makes it
// change its way, or what it must not miss, is placed at run edges.
TEST_P(LineBreakKernelTest, LongTexts) {
  // Five runs but for the last 20 bytes: the last run is not tallied.
  constexpr std::size_t kLength = 5 * 4096 - 20;
  struct Row {
    const char* what;
    std::vector<std::pair<std::size_t, std::string>> bytes;  // where, and what
  };
  const Row rows[] = {
      {"LF lines only", {}},
      {"CR LF across the edge of the first run", {{4095, Hex("0D 0A")}}},
      {"CR LF across the edge of a tallied run", {{12287, Hex("0D 0A")}}},
      {"lone CR at the end of a tallied run", {{8191, Hex("0D")}}},
      {"LF as second byte at the start of a run", {{8191, Hex("82 0A")}}},
      {"LF as second byte inside a run", {{10001, Hex("82 0A")}}},
      {"LF after a double-byte character", {{10000, Hex("82 A0 0A")}}},
      // a set with lead bytes below 0x80 never tallies, not even after a
      // run without breaks
      {"no break in a whole run, then an LF after 'A'",
       {{8192, std::string(4096, 'b')}, {12300, "A\n"}}},
      {"a whole run of LFs", {{8192, std::string(4096, '\n')}}},
      {"lone CR near the end", {{kLength - 50, Hex("0D")}}},
      {"LF as second byte near the end", {{kLength - 50, Hex("82 0A")}}},
      {"CR in the last bytes", {{kLength - 2, Hex("0D")}}},
  };
  std::mt19937 random(932);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text = LfLines(random, kLength);
    for (const auto& [at, bytes] : row.bytes) text.replace(at, bytes.size(), bytes);
    for (const LeadByteSet* leadBytes : {&kShiftJis, &kNoLeadBytes, &kLowLeadBytes}) {
      const std::string expected = ReferenceNormalize(text, *leadBytes);
      EXPECT_TRUE(Normalize(text, *leadBytes) == expected);
      if (active()) {
        EXPECT_TRUE(NormalizeLineBreaks(text, *leadBytes) == expected);
      }
    }
  }
}

TEST_P(LineBreakKernelTest, MatchesTheReferenceOnLongRandomTexts) {
  std::mt19937 random(1252);
  // LF lines with a CR, a lead byte or another high byte now and then, so
  // that some runs are plain and some are not.
  std::discrete_distribution<int> pick({6000, 200, 1, 2, 2});
  const char bytes[] = {'a', '\n', '\r', '\x82', '\xA0'};
  for (int round = 0; round < 60; ++round) {
    std::string text(9000 + 131 * static_cast<std::size_t>(round), '\0');
    for (char& byte : text) byte = bytes[pick(random)];
    for (const LeadByteSet* leadBytes : {&kShiftJis, &kNoLeadBytes}) {
      const std::string expected = ReferenceNormalize(text, *leadBytes);
      ASSERT_TRUE(Normalize(text, *leadBytes) == expected) << "round " << round;
      if (active()) {
        ASSERT_TRUE(NormalizeLineBreaks(text, *leadBytes) == expected) << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace slimora
