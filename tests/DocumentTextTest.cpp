#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "tests/Bytes.h"
#include "tests/RecordingHolder.h"

namespace slimora {
namespace {

using testing::Hex;
using testing::RecordingHolder;
using testing::ToHex;

const LeadByteSet kShiftJis = LeadByteSet::CodePage932();
const LeadByteSet kNoLeadBytes;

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
  std::string crLfLines;
  for (int line = 0; line < 1000; ++line) crLfLines += "<p>\x82\xA0 line\r\n";
  // Long enough for runs of it to be tallied.
  const std::string noBreak(20000, 'a');
  for (std::string text : {crLfLines, noBreak}) {
    const char* buffer = text.data();
    const std::string result = NormalizeLineBreaks(std::move(text), kShiftJis);
    EXPECT_EQ(result.data(), buffer);
  }
}

TEST(DocumentTextTest, ReplaceTextNormalisesAndSkipsAnUnchangedText) {
  RecordingHolder holder("a\r\nb");
  DocumentText document(holder, TextEncoding::ShiftJis);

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
  DocumentText document(holder, TextEncoding::ShiftJis);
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

}  // namespace
}  // namespace slimora
