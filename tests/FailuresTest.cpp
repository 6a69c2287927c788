/*
 * Checks the failure classes: the text each one carries, its place in the class tree, and that
 * DocumentText turns std::bad_alloc into EOutOfMemory. The first test makes the failures directly,
 * the second provokes one through a holder that throws.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <new>
#include <type_traits>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "tests/RecordingHolder.h"

namespace slimora {
namespace {

using testing::RecordingHolder;

constexpr TextEncoding kShiftJis = TextEncoding::ShiftJis;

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
  // Handlers catch by base class, so the tree decides who sees a failure. These are checked at
  // compile time: a class moved elsewhere stops the build of the tests.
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
  // The list's type is spelled out because the three pointers differ in type and none could be
  // deduced. Going through Exception also checks what() as a handler for the base sees it.
  for (const Exception* failure : std::initializer_list<const Exception*>{&open, &write, &memory}) {
    EXPECT_STREQ(failure->what(), failure->Message().c_str());
  }
}

TEST(FailuresTest, ExhaustedMemoryBecomesEOutOfMemory) {
  class Greedy : public RecordingHolder {
   public:
    // Stands in for memory running out while the held text is copied.
    std::string HeldText() const override { throw std::bad_alloc(); }
  } holder;
  DocumentText document(holder, kShiftJis);
  EXPECT_THROW(document.WholeText(), EOutOfMemory);
  EXPECT_THROW(document.ReplaceText("x"), EOutOfMemory);
}

}  // namespace
}  // namespace slimora
