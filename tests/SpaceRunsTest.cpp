#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "core/Kernels.h"
#include "core/SpaceRuns.h"
#include "tests/Bytes.h"
#include "tests/KernelTable.h"

namespace slimora {
namespace {

using testing::Hex;
using testing::ToHex;

const LeadByteSet kShiftJis = LeadByteSet::CodePage932();
const LeadByteSet kNoLeadBytes;

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// The reference deletion, one position at a time: a match may begin where
// the lead bytes right before it form a run of even length.
std::string ReferenceSlim(std::string_view text, std::size_t k, const LeadByteSet& leadBytes) {
  std::string result;
  std::size_t point = 0;
  for (std::size_t pos = 0; pos + k <= text.size(); ++pos) {
    if (pos < point || text.substr(pos, k) != Spaces(k)) continue;
    std::size_t run = 0;
    while (run < pos && leadBytes.Contains(static_cast<unsigned char>(text[pos - run - 1]))) ++run;
    if (run % 2 == 1) continue;
    result.append(text.substr(point, pos - point));
    point = pos + k;
  }
  result.append(text.substr(point));
  return result;
}

TEST(SpacePatternTest, IsTwoOrThreeSpaces) {
  EXPECT_EQ(SpacePattern(SlimmingStrength::Harsh), "  ");
  EXPECT_EQ(SpacePattern(SlimmingStrength::Normal), "   ");
}

TEST(RemoveSpaceRunsTest, RunOfNSpacesKeepsNModK) {
  struct Row {
    std::size_t n, harshKeeps, normalKeeps;
  };
  const Row rows[] = {{1, 1, 1}, {2, 0, 2}, {3, 1, 0}, {4, 0, 1}, {5, 1, 2},
                      {6, 0, 0}, {7, 1, 1}, {8, 0, 2}, {9, 1, 0}};
  for (const LeadByteSet* leadBytes : {&kNoLeadBytes, &kShiftJis}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.n);
      const std::string text = "x" + Spaces(row.n) + "y";
      EXPECT_EQ(RemoveSpaceRuns(text, SlimmingStrength::Harsh, *leadBytes),
                "x" + Spaces(row.harshKeeps) + "y");
      EXPECT_EQ(RemoveSpaceRuns(text, SlimmingStrength::Normal, *leadBytes),
                "x" + Spaces(row.normalKeeps) + "y");
    }
  }
}

TEST(RemoveSpaceRunsTest, WholeTexts) {
  struct Row {
    const char* why;
    std::string text;
    SlimmingStrength strength;
    std::string expected;
  };
  const std::string mixed = "a  b   c    d     e      f";
  const std::string ideographic = Hex("09 81 40 0D 0A 81 40 81 40 09");
  const Row rows[] = {
      {"runs of 2 to 6", mixed, SlimmingStrength::Harsh, "ab cd ef"},
      {"runs of 2 to 6", mixed, SlimmingStrength::Normal, "a  bc d  ef"},
      {"words separated by the pattern are joined", "a  b", SlimmingStrength::Harsh, "ab"},
      {"words separated by the pattern are joined", "a   b", SlimmingStrength::Normal, "ab"},
      {"a run of three keeps one when harsh", "a   b", SlimmingStrength::Harsh, "a b"},
      {"line breaks bound runs", "x   \r\n   y", SlimmingStrength::Normal, "x\r\ny"},
      {"line breaks bound runs", "x   \r\n   y", SlimmingStrength::Harsh, "x \r\n y"},
      {"tabs, CR LF and U+3000 are no spaces", ideographic, SlimmingStrength::Harsh, ideographic},
      {"a run at the very start and end", "   a   ", SlimmingStrength::Normal, "a"},
      {"a text of spaces only", Spaces(7), SlimmingStrength::Harsh, " "},
      {"the empty text", "", SlimmingStrength::Harsh, ""},
      {"the initial instruction line", "Slimoraさせるファイルを読み込んでください。\r\n",
       SlimmingStrength::Harsh, "Slimoraさせるファイルを読み込んでください。\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(RemoveSpaceRuns(row.text, row.strength, kShiftJis), row.expected);
  }
}

TEST(RemoveSpaceRunsTest, SpaceAfterALeadByteCannotStartAMatch) {
  struct Row {
    const char* why;
    const char* text;
    SlimmingStrength strength;
    const char* shiftJis;  // result with the lead bytes of code page 932
    const char* plain;     // result with no lead bytes: a plain byte search
  };
  const Row rows[] = {
      {"valid character whose second byte is in the lead range", "81 97 20 20",
       SlimmingStrength::Harsh, "81 97", "81 97"},
      {"stray lead byte keeps the pair", "82 20 20", SlimmingStrength::Harsh, "82 20 20", "82"},
      {"stray lead byte, three spaces, harsh", "82 20 20 20", SlimmingStrength::Harsh, "82 20",
       "82 20"},
      {"stray lead byte, three spaces, normal", "82 20 20 20", SlimmingStrength::Normal,
       "82 20 20 20", "82"},
      {"UTF-8: three lead-set bytes before the space", "E3 81 82 20 20", SlimmingStrength::Harsh,
       "E3 81 82 20 20", "E3 81 82"},
      {"EUC-JP: one lead-set byte before the space", "C6 FC 20 20", SlimmingStrength::Harsh,
       "C6 FC 20 20", "C6 FC"},
      {"two lead bytes are one character", "82 82 20 20", SlimmingStrength::Harsh, "82 82",
       "82 82"},
      {"refused first space, five spaces, normal", "82 20 20 20 20 20", SlimmingStrength::Normal,
       "82 20 20", "82 20 20"},
      {"lead byte at the start of the text", "20 20 82 20 20 41", SlimmingStrength::Harsh,
       "82 20 20 41", "82 41"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(ToHex(RemoveSpaceRuns(Hex(row.text), row.strength, kShiftJis)),
              ToHex(Hex(row.shiftJis)));
    EXPECT_EQ(ToHex(RemoveSpaceRuns(Hex(row.text), row.strength, kNoLeadBytes)),
              ToHex(Hex(row.plain)));
  }
}

TEST(RemoveSpaceRunsTest, SecondPassChangesNothing) {
  const std::string text = "<p>" + Spaces(5) + "a" + Spaces(11) + "b\r\n" + Spaces(4);
  for (auto strength : {SlimmingStrength::Harsh, SlimmingStrength::Normal}) {
    const std::string once = RemoveSpaceRuns(text, strength, kShiftJis);
    EXPECT_EQ(RemoveSpaceRuns(once, strength, kShiftJis), once);
  }
  // Harsh leaves no run of three, so Normal then finds nothing; the other way
  // round a run of five keeps two after Normal and none after Harsh.
  const std::string harsh = RemoveSpaceRuns(text, SlimmingStrength::Harsh, kShiftJis);
  EXPECT_EQ(RemoveSpaceRuns(harsh, SlimmingStrength::Normal, kShiftJis), harsh);
  const std::string normal =
      RemoveSpaceRuns("a" + Spaces(5) + "b", SlimmingStrength::Normal, kShiftJis);
  EXPECT_EQ(RemoveSpaceRuns(normal, SlimmingStrength::Harsh, kShiftJis), "ab");
}

// Every kernel of the table against the reference, one case each.
class SlimKernelTest : public testing::KernelTest {
 protected:
  std::string Slim(const std::string& text, std::size_t k, const LeadByteSet& leadBytes) const {
    std::string out(text.size(), '\0');
    out.resize(kernel().slim(reinterpret_cast<const unsigned char*>(text.data()), text.size(), k,
                             reinterpret_cast<unsigned char*>(out.data()), leadBytes.Members(),
                             !leadBytes.Empty()));
    return out;
  }

  std::string SlimInPlace(std::string text, std::size_t k, const LeadByteSet& leadBytes) const {
    auto* bytes = reinterpret_cast<unsigned char*>(text.data());
    text.resize(
        kernel().slim(bytes, text.size(), k, bytes, leadBytes.Members(), !leadBytes.Empty()));
    return text;
  }
};
INSTANTIATE_TEST_SUITE_P(Table, SlimKernelTest, ::testing::ValuesIn(testing::EveryKernel()),
                         testing::KernelName());

// The kernels work in chunks of 64 bytes and carry a run's position, and a
// stretch of lead bytes' parity, from chunk to chunk: runs and stretches
// longer than a chunk, starting at every offset.
TEST_P(SlimKernelTest, RunsAndLeadStretchesLongerThanAChunk) {
  for (std::size_t offset = 0; offset < 4; ++offset) {
    const std::string before(offset, 'o');
    for (std::size_t n = 1; n <= 300; ++n) {
      const std::string text = before + "x" + Spaces(n) + "y";
      for (std::size_t k : {2u, 3u}) {
        ASSERT_EQ(Slim(text, k, kShiftJis), before + "x" + Spaces(n % k) + "y")
            << "n=" << n << " k=" << k << " offset=" << offset;
      }
    }
    for (std::size_t m = 1; m <= 200; ++m) {
      // An odd stretch of lead bytes refuses the pair after it.
      const std::string text = before + std::string(m, '\x82') + Spaces(2) + "y";
      const std::string kept = m % 2 == 1 ? Spaces(2) : "";
      ASSERT_EQ(Slim(text, 2, kShiftJis), before + std::string(m, '\x82') + kept + "y")
          << "m=" << m << " offset=" << offset;
    }
  }
}

// Out of place and in place, against the reference. Random texts of up to 400
// bytes put runs and stretches of lead bytes across chunk edges at every
// offset. The public functions are checked with the kernel they run on, and
// with a lead-byte set holding the space, which no kernel takes.
TEST_P(SlimKernelTest, MatchesTheReferenceOnRandomTexts) {
  std::mt19937 random(20261222);
  const std::string alphabets[] = {
      Hex("20 20 20 20 20 41 82 81 40 E3 0D 0A"),
      Hex("20 20 20 82 82 82 82 41"),  // long stretches of lead bytes between runs
  };
  const LeadByteSet withSpace = LeadByteSet::FromRanges({{0x20, 0x20}, {0x81, 0x82}});
  // The kernels compare against at most two ranges of lead bytes (code page
  // 932's are one with a bit flipped) and look any other set up byte by byte.
  const LeadByteSet eucJp = LeadByteSet::FromRanges({{0x8E, 0x8E}, {0xA1, 0xFE}});
  const LeadByteSet scattered = LeadByteSet::FromRanges({{0x41, 0x41}, {0x81, 0x81}, {0xE3, 0xE3}});
  for (int round = 0; round < 6000; ++round) {
    const std::string text =
        testing::RandomText(random, alphabets[round % 2], static_cast<std::size_t>(round % 400));
    for (std::size_t k : {2u, 3u}) {
      const auto strength = k == 2 ? SlimmingStrength::Harsh : SlimmingStrength::Normal;
      for (const LeadByteSet* leadBytes :
           {&kNoLeadBytes, &kShiftJis, &eucJp, &scattered, &withSpace}) {
        const std::string expected = ReferenceSlim(text, k, *leadBytes);
        if (active()) {
          const std::string slimmed = RemoveSpaceRuns(text, strength, *leadBytes);
          ASSERT_TRUE(slimmed == expected)
              << ToHex(slimmed) << " for " << ToHex(text) << " k=" << k;
          std::string inPlace = text;
          RemoveSpaceRunsInPlace(inPlace, strength, *leadBytes);
          ASSERT_TRUE(inPlace == expected) << "in place, input " << ToHex(text);
        }
        if (leadBytes == &withSpace) continue;  // the kernels need a set without 0x20
        ASSERT_TRUE(Slim(text, k, *leadBytes) == expected) << "input " << ToHex(text);
        ASSERT_TRUE(SlimInPlace(text, k, *leadBytes) == expected)
            << "in place, input " << ToHex(text);
      }
    }
  }
}

TEST(RemoveSpaceRunsTest, LongRunsAndLongStretchesOfLeadBytes) {
  const std::string leads(1001, '\x82');
  const std::string text = "a" + Spaces(1000) + "b" + leads + Spaces(3) + "c";
  EXPECT_EQ(RemoveSpaceRuns(text, SlimmingStrength::Normal, kShiftJis),
            "a" + Spaces(1) + "b" + leads + Spaces(3) + "c");
  EXPECT_EQ(RemoveSpaceRuns(text, SlimmingStrength::Harsh, kShiftJis),
            "ab" + leads + Spaces(1) + "c");
}

TEST(SavingsReportTest, Boundaries) {
  const std::string bytes = "Byteの減量に成功しました。";
  const std::string kilobytes = "KBの減量に成功しました。";
  struct Row {
    std::int64_t savings;
    std::string report;
  };
  const Row rows[] = {
      {0, "このファイルはSlimoraの限度にきています！"},
      {1, "1" + bytes},
      {1023, "1023" + bytes},
      {1024, "1" + kilobytes},
      {2047, "1" + kilobytes},
      {2048, "2" + kilobytes},
      {1048576, "1024" + kilobytes},
      {-1, "-1" + bytes},
      {-1023, "-1023" + bytes},
      {-1024, "-1" + kilobytes},
      {-2047, "-1" + kilobytes},
      {-2048, "-2" + kilobytes},
      {INT32_MAX, "2097151" + kilobytes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.savings);
    // The same savings from two different pairs of lengths.
    EXPECT_EQ(SavingsReport(static_cast<std::int32_t>(row.savings), 0), row.report);
    if (row.savings >= 0) {
      EXPECT_EQ(SavingsReport(INT32_MAX, static_cast<std::int32_t>(INT32_MAX - row.savings)),
                row.report);
    }
  }
  // Lengths far apart do not wrap around.
  EXPECT_EQ(SavingsReport(INT32_MAX, INT32_MIN), "4194303" + kilobytes);
  EXPECT_EQ(SavingsReport(INT32_MIN, INT32_MAX), "-4194303" + kilobytes);
}

}  // namespace
}  // namespace slimora
