// The core's rules for UTF-16 text, in both byte orders: detection, the text's
// end, line breaks and slimming on 16-bit units.
#include <gtest/gtest.h>

#include <string>

#include "core/DocumentText.h"
#include "core/Encoding.h"
#include "core/Slimming.h"
#include "core/SpaceRuns.h"
#include "tests/Bytes.h"

namespace slimora {
namespace {

using testing::Hex;
using testing::ToHex;
using testing::Utf16Of;

// The tests build UTF-16 from ASCII rows with Le, Be or Utf16Of, so one row can be checked in both
// byte orders, and spell bytes out through Hex where the exact layout is the point, such as
// misaligned zeros or units that merely contain CR, LF or space bytes. Results are mostly compared
// as hex, which keeps zero bytes visible in a failure.
constexpr auto kLe = TextEncoding::Utf16Le;
constexpr auto kBe = TextEncoding::Utf16Be;

// The second argument of Utf16Of picks the byte order: false puts the low byte first, so "a"
// becomes 61 00, and true gives 00 61.
std::string Le(std::string_view ascii) { return Utf16Of(ascii, false); }
std::string Be(std::string_view ascii) { return Utf16Of(ascii, true); }

// Without a byte-order mark, UTF-16 is expected only when the first sixteen units are all ASCII
// and none is U+0000; the rows sit on both sides of that limit.
TEST(Utf16DetectionTest, Table) {
  // The length matters: 3 + 10 + 2 + 1 characters make exactly sixteen units, so the row that
  // takes substr(0, 15) falls one short. The row that drops the first byte adds an "x" first: 17
  // units less one byte still leave sixteen whole units in the other byte order.
  const std::string sixteen = "<p>0123456789ab\n";  // 16 ASCII characters
  const std::string nihongoLe = Hex("E5 65 2C 67 9E 8A");
  struct Row {
    std::string bytes;
    TextEncoding expected;
    const char* why;
  };
  const Row rows[] = {
      {Hex("FF FE") + nihongoLe, kLe, "a little-endian byte-order mark"},
      {Hex("FE FF 65 E5 67 2C"), kBe, "a big-endian byte-order mark"},
      {Hex("FF FE"), kLe, "a byte-order mark alone"},
      {Hex("FF FE 41"), kLe, "a byte-order mark and an odd byte"},
      {Hex("FF FE") + "<meta charset=utf-8>", kLe, "the mark outweighs a declaration"},
      {Le(sixteen), kLe, "sixteen ASCII units, low byte first"},
      {Be(sixteen), kBe, "sixteen ASCII units, high byte first"},
      {Le(sixteen) + nihongoLe, kLe, "Japanese after the ASCII units"},
      {Le(sixteen) + "\x41", kLe, "an odd length"},
      {Le(sixteen.substr(0, 15)), TextEncoding::ShiftJis, "fifteen units are too few"},
      {Le("<p>01234") + Hex("00 00") + Le("56789ab\n"), TextEncoding::ShiftJis,
       "a U+0000 unit among them"},
      {Le("<p>0123456789a") + nihongoLe, TextEncoding::ShiftJis,
       "Japanese before the sixteenth unit"},
      {Le(sixteen + "x").substr(1), kBe, "one byte off reads in the other byte order"},
      {std::string("<p>a\0b\0c</p>", 11), TextEncoding::ShiftJis,
       "a Shift_JIS page with a few NULs"},
      {"\x82\xA0" + std::string("\0", 1) + Le("abcdefghijklmnop"), TextEncoding::ShiftJis,
       "ASCII units after a Shift_JIS character"},
      {std::string(40, '\0'), TextEncoding::ShiftJis, "NULs alone"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(EncodingName(DetectEncoding(row.bytes)), EncodingName(row.expected))
        << row.why << ": " << ToHex(row.bytes);
  }
}

TEST(Utf16DetectionTest, TextEncodingLooksBeforeTheTextsEnd) {
  struct Row {
    std::string bytes;
    TextEncoding expected;
    const char* why;
  };
  // In the first row 82 A0 is not valid UTF-8, so the expected result holds only if the bytes
  // after the NUL are ignored. In the other two, a cut at the first NUL byte would leave half a
  // unit; the cut has to fall on a whole zero unit.
  const Row rows[] = {
      // The bytes before the first NUL are valid UTF-8 with a multi-byte character.
      {"\xC3\xA9" + std::string("\0\x82\xA0", 3), TextEncoding::Utf8, "a byte text, cut at NUL"},
      {Hex("FF FE 41 00 00 00 82 A0"), kLe, "UTF-16, cut at its U+0000 unit"},
      {Le("0123456789abcdef") + std::string("\0\0", 2) + "\xC3\xA9", kLe,
       "undeclared UTF-16 with a U+0000 unit after the sixteenth"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(EncodingName(DetectTextEncoding(row.bytes)), EncodingName(row.expected)) << row.why;
  }
}

TEST(Utf16TextTest, TheTextEndsAtTheFirstU0000UnitAtAnEvenOffset) {
  struct Row {
    const char* bytes;
    std::size_t utf16;
    std::size_t bytewise;
  };
  // In the second row the little-endian units are 0041, 4200 and 0000, so the text ends at offset
  // 4, although the first pair of zero bytes starts at offset 1. With no zero unit the end is the
  // full size, an odd last byte included.
  const Row rows[] = {
      {"41 00 42 00", 4, 1},
      {"41 00 00 42 00 00", 4, 1},  // 00 00 at offset 1 is no unit
      {"00 00 41 00", 0, 0},
      {"41 00 00", 3, 1},  // a trailing NUL byte is no unit
      {"", 0, 0},
  };
  for (const Row& row : rows) {
    const std::string bytes = Hex(row.bytes);
    // A zero unit reads the same in both byte orders, so one expected value serves both.
    EXPECT_EQ(TextEnd(bytes, kLe), row.utf16) << row.bytes;
    EXPECT_EQ(TextEnd(bytes, kBe), row.utf16) << row.bytes;
    for (const TextEncoding bytewise : {TextEncoding::ShiftJis, TextEncoding::Utf8,
                                        TextEncoding::EucJp, TextEncoding::Iso2022Jp}) {
      EXPECT_EQ(TextEnd(bytes, bytewise), row.bytewise) << row.bytes;
    }
  }
}

// Rows in ASCII, "|" standing for a trailing odd byte (0x7C); each checked in
// both byte orders.
TEST(Utf16TextTest, LineBreaksAreNormalisedOnUnits) {
  struct Row {
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"a\rb", "a\r\nb"},     {"a\nb", "a\r\nb"}, {"\r\n", "\r\n"}, {"\n\r", "\r\n\r\n"},
      {"\r\r\n", "\r\n\r\n"}, {"a\r", "a\r\n"},   {"", ""},         {"x\n|", "x\r\n|"},
  };
  for (const Row& row : rows) {
    for (const bool big : {false, true}) {
      std::string text = Utf16Of(row.text, big), expected = Utf16Of(row.expected, big);
      // Utf16Of widens "|" to two bytes, and dropping the last one leaves a lone odd byte: 7C in
      // little-endian, 00 in big-endian. Text and expectation are cut alike, so the byte must come
      // through unchanged.
      if (text.ends_with(Utf16Of("|", big))) text.resize(text.size() - 1);
      if (expected.ends_with(Utf16Of("|", big))) expected.resize(expected.size() - 1);
      EXPECT_EQ(ToHex(NormalizeLineBreaks(text, big ? kBe : kLe)), ToHex(expected)) << row.text;
    }
  }
  // Bytes that would be line breaks in a byte encoding are none in a unit.
  const std::string units = Hex("0D 0A 0A 0D 30 0D 0A 30");
  // Little-endian, these units are 0A0D, 0D0A, 0D30 and 300A; big-endian, 0D0A, 0A0D, 300D and
  // 0A30. None is U+000D or U+000A, though a bytewise pass would find breaks here.
  EXPECT_EQ(ToHex(NormalizeLineBreaks(units, kLe)), ToHex(units));
  EXPECT_EQ(ToHex(NormalizeLineBreaks(units, kBe)), ToHex(units));
  // The byte order decides which unit is a CR: 0D 00 is U+000D in one, U+0D00 in the other.
  EXPECT_EQ(ToHex(NormalizeLineBreaks(Hex("0D 00"), kLe)), "0D 00 0A 00");
  EXPECT_EQ(ToHex(NormalizeLineBreaks(Hex("0D 00"), kBe)), "0D 00");
}

TEST(Utf16TextTest, SlimmingDeletesPairsAndTriplesOfSpaceUnits) {
  struct Row {
    const char* text;
    SlimmingStrength strength;
    const char* expected;
  };
  // As with bytes, a run of n spaces keeps n mod k, with k = 2 for Harsh and 3 for Normal: five
  // spaces under Normal keep two, six keep none.
  const Row rows[] = {
      {"a  b", SlimmingStrength::Harsh, "ab"},       {"a   b", SlimmingStrength::Harsh, "a b"},
      {"a     b", SlimmingStrength::Normal, "a  b"}, {"a      b", SlimmingStrength::Normal, "ab"},
      {" ", SlimmingStrength::Harsh, " "},           {"    ", SlimmingStrength::Harsh, ""},
      {"a  |", SlimmingStrength::Harsh, "a|"},
  };
  for (const Row& row : rows) {
    for (const bool big : {false, true}) {
      std::string text = Utf16Of(row.text, big), expected = Utf16Of(row.expected, big);
      // "|" is an odd trailing byte: one byte only.
      if (text.ends_with(Utf16Of("|", big))) text.resize(text.size() - 1);
      if (expected.ends_with(Utf16Of("|", big))) expected.resize(expected.size() - 1);
      const TextEncoding encoding = big ? kBe : kLe;
      EXPECT_EQ(ToHex(RemoveSpaceRuns(text, row.strength, encoding)), ToHex(expected)) << row.text;
      // The in-place variant works on a copy and must give the same bytes, including the shortened
      // size.
      std::string inPlace = text;
      RemoveSpaceRunsInPlace(inPlace, row.strength, encoding);
      EXPECT_EQ(ToHex(inPlace), ToHex(expected)) << row.text;
    }
  }
  // Spaces that are bytes of other units, or cross the units' boundary, stay.
  const std::string odd = Hex("41 20 20 20 20 00 42 20");
  // Four 20 bytes stand in a row, yet little-endian the units are 2041, 2020, 0020 and 2042, with
  // just one real space, and big-endian there is none. A single space is no pair, so nothing may
  // go.
  EXPECT_EQ(ToHex(RemoveSpaceRuns(odd, SlimmingStrength::Harsh, kLe)), ToHex(odd));
  EXPECT_EQ(ToHex(RemoveSpaceRuns(odd, SlimmingStrength::Harsh, kBe)), ToHex(odd));
}

// Runs the whole path on one buffer: the byte-order mark selects the encoding and stays in place,
// the lone CR becomes CR LF, and the pair of spaces goes, which with {} as the second argument
// means deletion by twos.
TEST(Utf16TextTest, SlimBytesDetectsNormalisesAndSlims) {
  std::string bytes = Hex("FF FE") + Le("a  b\rc");
  const SlimmingResult lengths = SlimBytes(bytes, {});
  EXPECT_EQ(ToHex(bytes), ToHex(Hex("FF FE") + Le("ab\r\nc")));
  // The length before slimming is taken after the line breaks are normalised: the input has six
  // units, but the added LF makes seven, so 2 + 14 = 16 bytes with the mark.
  EXPECT_EQ(lengths.before, 2 + 2 * 7);
  // Removing two space units leaves five, so 12 bytes; the difference of 4 counts only the deleted
  // spaces, not the inserted LF.
  EXPECT_EQ(lengths.after, 2 + 2 * 5);
}

}  // namespace
}  // namespace slimora
