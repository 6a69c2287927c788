#include "core/DocumentText.h"

#include <gtest/gtest.h>

#include <random>
#include <type_traits>

#include "core/Failures.h"
#include "core/TextScan.h"
#include "tests/Bytes.h"
#include "tests/RecordingHolder.h"

namespace slimora {
namespace {

using testing::Hex;
using testing::RecordingHolder;
using testing::ToHex;

const LeadByteSet kShiftJis = LeadByteSet::CodePage932();
const LeadByteSet kNoLeadBytes;

// The line-break rules as they read, one unit at a time.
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

TEST(NormalizeLineBreaksTest, Table) {
  struct Row {
    const char* input;
    const char* shiftJis;  // result with the lead bytes of code page 932
    const char* plain;     // result with no lead bytes
  };
  const Row rows[] = {
      {"61 0D 0A 62", "61 0D 0A 62", "61 0D 0A 62"},
      {"61 0A 62", "61 0D 0A 62", "61 0D 0A 62"},
      {"61 0D 62", "61 0D 0A 62", "61 0D 0A 62"},
      {"61 0A 0D 62", "61 0D 0A 0D 0A 62", "61 0D 0A 0D 0A 62"},  // LF CR: two breaks
      {"61 0D 0D 0A 62", "61 0D 0A 0D 0A 62", "61 0D 0A 0D 0A 62"},
      {"61 0A", "61 0D 0A", "61 0D 0A"},
      {"61 0D", "61 0D 0A", "61 0D 0A"},
      {"82 0A 62", "82 0A 62", "82 0D 0A 62"},     // the LF is a second byte
      {"82 0D 0A", "82 0D 0D 0A", "82 0D 0A"},     // the CR is, the LF is lone
      {"82 82 0A", "82 82 0D 0A", "82 82 0D 0A"},  // two lead bytes are one character
      {"61 00 0A", "61 00 0D 0A", "61 00 0D 0A"},  // NUL is an ordinary byte
      {"82", "82", "82"},                          // a lead byte as the last byte
      {"0A", "0D 0A", "0D 0A"},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(ToHex(NormalizeLineBreaks(Hex(row.input), kShiftJis)), ToHex(Hex(row.shiftJis)));
    EXPECT_EQ(ToHex(NormalizeLineBreaks(Hex(row.input), kNoLeadBytes)), ToHex(Hex(row.plain)));
  }
}

TEST(NormalizeLineBreaksTest, TextWithoutLoneBreaksIsHandedBackUncopied) {
  std::string text;
  for (int line = 0; line < 1000; ++line) text += "<p>\x82\xA0 line\r\n";
  const char* buffer = text.data();
  const std::string result = NormalizeLineBreaks(std::move(text), kShiftJis);
  EXPECT_EQ(result.data(), buffer);
}

TEST(NormalizeLineBreaksTest, MatchesTheRulesOnRandomTexts) {
  std::mt19937 random(932);
  const std::string alphabet = Hex("0D 0A 0D 0A 41 82 81 40 00");
  // A set holding CR and LF takes the unit-by-unit path.
  const LeadByteSet withBreaks = LeadByteSet::FromRanges({{0x0A, 0x0A}, {0x0D, 0x0D}, {0x82, 0x82}});
  for (int round = 0; round < 4000; ++round) {
    const std::string text = testing::RandomText(random, alphabet, round % 100);
    for (const LeadByteSet* leadBytes : {&kNoLeadBytes, &kShiftJis, &withBreaks}) {
      const std::string expected = ReferenceNormalize(text, *leadBytes);
      const std::string normalized = NormalizeLineBreaks(text, *leadBytes);
      ASSERT_TRUE(normalized == expected) << ToHex(normalized) << " for " << ToHex(text);
      if (leadBytes == &withBreaks) continue;
      std::size_t lone = 0;
      detail::ForEachLoneBreak<detail::WordLanes>(
          reinterpret_cast<const unsigned char*>(text.data()), text.size(), *leadBytes,
          [&](std::size_t) { ++lone; });
      ASSERT_EQ(text.size() + lone, expected.size()) << "word lanes, input " << ToHex(text);
    }
  }
}

TEST(DocumentTextTest, ReplaceTextNormalisesAndSkipsAnUnchangedText) {
  RecordingHolder holder("a\r\nb");
  DocumentText document(holder, kShiftJis);

  document.ReplaceText("a\nb");  // normalises to what is held
  EXPECT_TRUE(holder.calls().empty());

  document.ReplaceText("a\rc");
  EXPECT_EQ(holder.held(), "a\r\nc");
  EXPECT_EQ(document.WholeText(), "a\r\nc");

  // Everything from the first NUL on is dropped by the holder; a text with a
  // NUL never counts as unchanged.
  document.ReplaceText(std::string("a\r\nc\0d", 6));
  EXPECT_EQ(holder.held(), "a\r\nc");
  EXPECT_EQ(holder.calls(), (std::vector<std::string>{"store 4", "store 4"}));
}

TEST(DocumentTextTest, RefusedTextIsEInvalidOperation) {
  RecordingHolder holder("old");
  holder.set_capacity(3);
  DocumentText document(holder, kShiftJis);
  try {
    document.ReplaceText("four");
    FAIL() << "no failure";
  } catch (const EInvalidOperation& failure) {
    EXPECT_EQ(failure.Message(), "文字列の大きさが メモ の制限を越えました");
    EXPECT_STREQ(failure.what(), failure.Message().c_str());
  }
  EXPECT_EQ(holder.held(), "old");
}

TEST(DocumentTextTest, BackupFileNameAppendsBackUp) {
  EXPECT_EQ(DocumentText::BackupFileName("/web/page.html"), "/web/page.html.BackUP");
  EXPECT_EQ(DocumentText::BackupFileName("/web/page.html.BackUP"), "/web/page.html.BackUP.BackUP");
  EXPECT_EQ(DocumentText::BackupFileName("ページ"), "ページ.BackUP");
}

// Each failure kind sits where the tree puts it and carries its text.
TEST(FailuresTest, KindsAndMessages) {
  const EFOpenError open("/a b/c.html");
  const EFCreateError create("/a b/c.html");
  const EWriteError write;
  const EInvalidOperation invalid;
  const EOutOfMemory memory;
  EXPECT_EQ(open.Message(), "ファイル /a b/c.html は開けません");
  EXPECT_EQ(create.Message(), "ファイル /a b/c.html を作成できません");
  EXPECT_EQ(write.Message(), "ストリームへの書き込みエラー");
  EXPECT_EQ(invalid.Message(), "文字列の大きさが メモ の制限を越えました");
  EXPECT_EQ(memory.Message(), "メモリが足りません");
  static_assert(std::is_base_of_v<EStreamError, EFOpenError>);
  static_assert(std::is_base_of_v<EStreamError, EFCreateError>);
  static_assert(std::is_base_of_v<EFilerError, EWriteError>);
  static_assert(std::is_base_of_v<EStreamError, EFilerError>);
  static_assert(std::is_base_of_v<Exception, EStreamError>);
  static_assert(std::is_base_of_v<Exception, EInvalidOperation>);
  static_assert(!std::is_base_of_v<EStreamError, EInvalidOperation>);
  static_assert(std::is_base_of_v<EHeapException, EOutOfMemory>);
  static_assert(std::is_base_of_v<Exception, EHeapException>);
  static_assert(std::is_base_of_v<std::exception, Exception>);
  for (const Exception* failure : std::initializer_list<const Exception*>{&open, &write, &memory}) {
    EXPECT_STREQ(failure->what(), failure->Message().c_str());
  }
}

TEST(FailuresTest, ExhaustedMemoryBecomesEOutOfMemory) {
  class Greedy : public RecordingHolder {
   public:
    std::string HeldText() const override { throw std::bad_alloc(); }
  } holder;
  DocumentText document(holder, kShiftJis);
  EXPECT_THROW(document.WholeText(), EOutOfMemory);
  EXPECT_THROW(document.ReplaceText("x"), EOutOfMemory);
}

}  // namespace
}  // namespace slimora
