// Saves, outputs, backups and loads whose system calls fail one kind at a
// time, through the file layer's copy built with planned failures
// (core/files/SystemCalls.h): the old file stays whole, no temporary is left,
// and the failure names what happened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "core/Failures.h"
#include "core/FileBytes.h"
#include "core/files/SystemCalls.h"
#include "tests/TempFolder.h"

namespace slimora {
namespace {

using detail::sys::Call;
using testing::ReadFile;
using testing::WriteFile;

const std::string kWriteFailed = "ストリームへの書き込みエラー";
const std::string kOld = "old bytes that must stay\r\n";
const std::string kNew = "new bytes, which are not quite as short\r\n";

// Runs `work` and tells what it threw: the failure's kind, message and
// reason, or "nothing".
template <class Work>
std::string FailureOf(Work&& work) {
  try {
    work();
  } catch (const EWriteError& failure) {
    return "EWriteError " + failure.Message() + " " + std::to_string(failure.Reason());
  } catch (const EFCreateError& failure) {
    return "EFCreateError " + failure.Message() + " " + std::to_string(failure.Reason());
  } catch (const EFOpenError& failure) {
    return "EFOpenError " + failure.Message() + " " + std::to_string(failure.Reason());
  } catch (const Exception& failure) {
    return "another failure " + failure.Message();
  }
  return "nothing";
}

std::string WriteFailure(int reason) {
  return "EWriteError " + kWriteFailed + " " + std::to_string(reason);
}

std::string CreateFailure(const std::string& name, int reason) {
  return "EFCreateError ファイル " + name + " を作成できません " + std::to_string(reason);
}

class FileFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { detail::sys::ClearFaults(); }
  void TearDown() override { detail::sys::ClearFaults(); }

  // Whether the folder's file system makes unnamed files; where it makes
  // none, the cases that need one are left out.
  bool MakesUnnamedFiles() const {
    const int fd = ::open(folder_.path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }

  testing::TempFolder folder_;
};

enum class Way { kSave, kOutput, kBackup };
enum class Temporary { kUnnamed, kNamed };

// The new file is made unnamed where it can be; taking that way away, as a
// file system without it does, leaves the one with a hidden name.
void Choose(Temporary temporary) {
  if (temporary == Temporary::kNamed) detail::sys::PlanFault(Call::kOpenUnnamed, EOPNOTSUPP);
}

TEST_F(FileFaultsTest, AReplacementThatFailsLeavesTheOldFileWholeAndNoTemporary) {
  const std::string name = folder_ / "page.html";
  const std::string backup = name + ".BackUP";
  struct Row {
    Call call;
    int reason;
    bool unnamedOnly;    // the call is made for an unnamed new file alone
    bool flushedOnly;    // ... for a file flushed to disk alone
    bool replacedOnly;   // ... for a file that takes over the old one's rights
    bool cannotReplace;  // reported as a file that cannot be replaced
  };
  const Row rows[] = {
      {Call::kWrite, EIO, false, false, false, false},
      {Call::kFsync, EIO, false, true, false, false},
      {Call::kLink, EIO, true, false, false, false},
      {Call::kClose, EIO, false, false, false, false},
      {Call::kRename, EIO, false, false, false, false},
      {Call::kRename, EBUSY, false, false, false, false},
      {Call::kRename, EPERM, false, false, false, true},
      {Call::kFchmod, EPERM, false, false, true, true},
  };
  for (const Temporary temporary : {Temporary::kUnnamed, Temporary::kNamed}) {
    if (temporary == Temporary::kUnnamed && !MakesUnnamedFiles()) continue;
    for (const Way way : {Way::kSave, Way::kOutput, Way::kBackup}) {
      for (const Row& row : rows) {
        if (row.unnamedOnly && temporary != Temporary::kUnnamed) continue;
        if (row.flushedOnly && way == Way::kOutput) continue;
        if (row.replacedOnly && way == Way::kBackup) continue;
        SCOPED_TRACE(::testing::Message()
                     << "temporary " << static_cast<int>(temporary) << ", way "
                     << static_cast<int>(way) << ", call " << static_cast<int>(row.call)
                     << ", errno " << row.reason);
        WriteFile(name, kOld);
        WriteFile(backup, kOld);
        Choose(temporary);
        detail::sys::PlanFault(row.call, row.reason);
        const std::string failure = FailureOf([&] {
          switch (way) {
            case Way::kSave:
              SaveFileBytes(name, kNew);
              break;
            case Way::kOutput:
              WriteOutputFile(name, kNew, /*flush=*/false);
              break;
            case Way::kBackup:
              SaveBackupBytes(name, kNew);
              break;
          }
        });
        detail::sys::ClearFaults();
        const std::string target = way == Way::kBackup ? backup : name;
        EXPECT_EQ(failure,
                  row.cannotReplace ? CreateFailure(target, row.reason) : WriteFailure(row.reason));
        EXPECT_EQ(ReadFile(name), kOld);
        EXPECT_EQ(ReadFile(backup), kOld);
        EXPECT_EQ(folder_.Names(), (std::set<std::string>{"page.html", "page.html.BackUP"}));
      }
    }
  }
}

// Where there was no file, a failure leaves none: neither the file under its
// name nor a temporary.
TEST_F(FileFaultsTest, ANewFileThatFailsLeavesNothing) {
  const std::string name = folder_ / "new.html";
  struct Row {
    Temporary temporary;
    Call call;
    int times;  // how many calls of the kind fail
  };
  constexpr int kEvery = detail::sys::kEveryCall;
  const Row rows[] = {
      {Temporary::kUnnamed, Call::kFsync, kEvery},
      {Temporary::kUnnamed, Call::kLink, kEvery},
      {Temporary::kUnnamed, Call::kClose, kEvery},
      // The file could not take its name by a link of its own, but it can
      // have a hidden one: it replaces the name as a file that was there.
      {Temporary::kUnnamed, Call::kLink, 1},
      {Temporary::kNamed, Call::kWrite, kEvery},
      {Temporary::kNamed, Call::kFsync, kEvery},
      {Temporary::kNamed, Call::kClose, kEvery},
      {Temporary::kNamed, Call::kRename, kEvery},
  };
  for (const Row& row : rows) {
    if (row.temporary == Temporary::kUnnamed && !MakesUnnamedFiles()) continue;
    SCOPED_TRACE(::testing::Message()
                 << "temporary " << static_cast<int>(row.temporary) << ", call "
                 << static_cast<int>(row.call) << ", times " << row.times);
    Choose(row.temporary);
    detail::sys::PlanFault(row.call, EIO, /*passing=*/0, row.times);
    const std::string failure = FailureOf([&] { SaveFileBytes(name, kNew); });
    detail::sys::ClearFaults();
    if (row.times == 1) {
      EXPECT_EQ(failure, "nothing");
      EXPECT_EQ(ReadFile(name), kNew);
      EXPECT_EQ(folder_.Names(), std::set<std::string>{"new.html"});
      ::unlink(name.c_str());
      continue;
    }
    EXPECT_EQ(failure, WriteFailure(EIO));
    EXPECT_EQ(folder_.Names(), std::set<std::string>{});
  }
}

// A file written in place (its folder takes no new file from the user) has
// its room reserved first: a reservation or a first write that fails leaves
// it as it was, longer or shorter bytes alike.
TEST_F(FileFaultsTest, AWriteInPlaceThatFailsFirstLeavesTheFileAsItWas) {
  const std::string name = folder_ / "page.html";
  const std::string longer(100000, 'n');
  const std::string shorter = "n";
  struct Row {
    Call call;
    int reason;
  };
  const Row rows[] = {{Call::kFallocate, ENOSPC}, {Call::kFallocate, EFBIG}, {Call::kPwrite, EIO}};
  for (const bool flush : {true, false}) {
    for (const std::string* bytes : {&longer, &shorter}) {
      for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << (flush ? "a save" : "an output") << " of " << bytes->size()
                     << " bytes, call " << static_cast<int>(row.call));
        WriteFile(name, kOld);
        // The folder refuses the user a new file, of either way.
        detail::sys::PlanFault(Call::kOpenUnnamed, EACCES);
        detail::sys::PlanFault(Call::kCreate, EACCES);
        detail::sys::PlanFault(row.call, row.reason);
        const std::string failure = FailureOf([&] {
          if (flush) {
            SaveFileBytes(name, *bytes);
          } else {
            WriteOutputFile(name, *bytes, /*flush=*/false);
          }
        });
        detail::sys::ClearFaults();
        EXPECT_EQ(failure, WriteFailure(row.reason));
        EXPECT_EQ(ReadFile(name), kOld);
        EXPECT_EQ(folder_.Names(), std::set<std::string>{"page.html"});
      }
    }
  }
}

TEST_F(FileFaultsTest, AReadThatFailsFailsTheLoadWithItsReason) {
  const std::string name = folder_ / "page.html";
  WriteFile(name, kOld);
  detail::sys::PlanFault(Call::kRead, EIO);
  EXPECT_EQ(FailureOf([&] { ReadFileBytes(name); }),
            "EFOpenError ファイル " + name + " は開けません " + std::to_string(EIO));
}

TEST_F(FileFaultsTest, AFolderThatCannotBeMadeFailsWithItsReasonAndMakesNoMore) {
  const std::string path = folder_ / "a/b/c";
  detail::sys::PlanFault(Call::kMkdir, EACCES, /*passing=*/1);
  errno = 0;
  EXPECT_FALSE(MakeFolders(path));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(testing::TempFolder::NamesIn(folder_ / "a"), std::set<std::string>{});
}

}  // namespace
}  // namespace slimora
