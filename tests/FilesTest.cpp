// Loading, saving and backups through real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "tests/Bytes.h"
#include "tests/ExpectFailure.h"
#include "tests/RecordingHolder.h"
#include "tests/TempFolder.h"

namespace slimora {
namespace {

using testing::ExpectFailure;
using testing::Hex;
using testing::ReadFile;
using testing::RecordingHolder;
using testing::ToHex;
using testing::WriteFile;

const LeadByteSet kShiftJis = LeadByteSet::CodePage932();
const std::vector<std::string> kRedrawOffOn = {"redraw off", "redraw on"};

class FilesTest : public ::testing::Test {
 protected:
  testing::TempFolder folder_;
  RecordingHolder holder_{"initial\r\n"};
  DocumentText document_{holder_, kShiftJis};
};

TEST_F(FilesTest, LoadNormalisesCutsAtNulAndTheBackupHoldsTheLoadedText) {
  struct Row {
    const char* why;
    const char* file;
    const char* held;
  };
  const Row rows[] = {
      {"lone LFs", "61 0A 62 0A", "61 0D 0A 62 0D 0A"},
      {"ends in CR LF", "61 0D 0A", "61 0D 0A"},
      {"ends in a lone CR", "61 0D", "61 0D 0A"},
      {"cut at the first NUL", "61 62 00 63 64", "61 62"},
      {"an LF after a lead byte is part of the character", "82 0A 41 0A", "82 0A 41 0D 0A"},
      {"an empty file", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string name = folder_ / "page.html";
    WriteFile(name, Hex(row.file));
    document_.LoadDocument(name);
    document_.WriteBackup(name);
    EXPECT_EQ(ToHex(holder_.held()), ToHex(Hex(row.held)));
    EXPECT_EQ(ToHex(ReadFile(name + ".BackUP")), ToHex(Hex(row.held)));
    EXPECT_EQ(ToHex(ReadFile(name)), ToHex(Hex(row.file))) << "the loaded file is untouched";
  }
  EXPECT_EQ(folder_.Names(), (std::set<std::string>{"page.html", "page.html.BackUP"}));
}

// A load reads the file's bytes for their encoding before anything else,
// normalises line breaks by that encoding's lead bytes and stores the text
// in it: a UTF-8 page no longer loses line breaks to the Shift_JIS rule.
TEST_F(FilesTest, LoadFindsTheEncodingAndNormalisesByItsLeadBytes) {
  struct Row {
    const char* why;
    std::string file;
    TextEncoding encoding;
    std::string held;
  };
  const std::string utf8Page = "<p>日本語\n本日は晴天なり\nこんにちは\n</p>\n";
  const std::string utf8Held = "<p>日本語\r\n本日は晴天なり\r\nこんにちは\r\n</p>\r\n";
  const Row rows[] = {
      {"a UTF-8 page: every line break is CR LF", utf8Page, TextEncoding::Utf8, utf8Held},
      {"UTF-8 with a byte-order mark, which stays", Hex("EF BB BF 61 0A"), TextEncoding::Utf8,
       Hex("EF BB BF 61 0D 0A")},
      {"an LF after a character whose last byte is a Shift_JIS lead byte",
       Hex("E8 AA 9E 0A E8 AA 9E 0D"), TextEncoding::Utf8, Hex("E8 AA 9E 0D 0A E8 AA 9E 0D 0A")},
      {"Shift_JIS: an LF after a lead byte is part of the character", Hex("82 0A 82 A0 0A"),
       TextEncoding::ShiftJis, Hex("82 0A 82 A0 0D 0A")},
      {"ASCII is Shift_JIS", "a\nb", TextEncoding::ShiftJis, "a\r\nb"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string name = folder_ / "page.html";
    WriteFile(name, row.file);
    EXPECT_EQ(document_.LoadDocument(name), row.encoding);
    EXPECT_EQ(holder_.encoding(), row.encoding);
    EXPECT_EQ(ToHex(holder_.held()), ToHex(row.held));
  }
}

// The same bytes in another encoding are a new text: a load stores them.
TEST_F(FilesTest, LoadStoresTheSameBytesAgainInAnotherEncoding) {
  const std::string name = folder_ / "page.html";
  WriteFile(name, "same\r\n");
  document_.LoadDocument(name);
  holder_.set_encoding(TextEncoding::EucJp);
  document_.LoadDocument(name);
  EXPECT_EQ(holder_.encoding(), TextEncoding::ShiftJis);
  EXPECT_EQ(holder_.calls(), (std::vector<std::string>{"redraw off", "store 6", "redraw on",
                                                       "redraw off", "store 6", "redraw on"}));
  document_.LoadDocument(name);
  EXPECT_EQ(holder_.calls().size(), 8u) << "the same bytes in the same encoding are not stored";
}

TEST_F(FilesTest, LoadOffersTheTextWithRedrawingOff) {
  const std::string name = folder_ / "a.txt";
  WriteFile(name, "new\n");
  document_.LoadDocument(name);
  EXPECT_EQ(holder_.calls(), (std::vector<std::string>{"redraw off", "store 5", "redraw on"}));

  // The same text again is not offered; the backup is written all the same.
  document_.LoadDocument(name);
  document_.WriteBackup(name);
  EXPECT_EQ(holder_.calls().size(), 5u);
  EXPECT_EQ(holder_.calls()[3], "redraw off");
  EXPECT_EQ(holder_.calls()[4], "redraw on");
  EXPECT_EQ(ReadFile(name + ".BackUP"), "new\r\n");
}

TEST_F(FilesTest, LoadingABackupWritesABackupOfTheBackup) {
  const std::string name = folder_ / "page.html.BackUP";
  WriteFile(name, "x");
  document_.LoadDocument(name);
  document_.WriteBackup(name);
  EXPECT_EQ(ReadFile(folder_ / "page.html.BackUP.BackUP"), "x");
}

TEST_F(FilesTest, FilesThatCannotBeOpenedChangeNothing) {
  WriteFile(folder_ / "locked.html", "locked");
  testing::ForeignLock writer(folder_ / "locked.html", F_WRLCK);
  ASSERT_TRUE(writer.locked());
  ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0644), 0);
  const std::string names[] = {
      folder_ / "missing.html",
      folder_ / "missing-folder/page.html",
      folder_.path(),           // a folder
      folder_ / "pipe",         // not a regular file: reading could hang
      folder_ / "locked.html",  // another program is writing it
      std::string("page\0.html", 10),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ExpectFailure<EFOpenError>([&] { document_.LoadDocument(name); },
                               "ファイル " + name + " は開けません");
  }
  EXPECT_EQ(holder_.held(), "initial\r\n");
  EXPECT_TRUE(holder_.calls().empty()) << "redrawing was never switched off";
}

TEST_F(FilesTest, AFileOthersOnlyReadLoads) {
  WriteFile(folder_ / "shared.html", "shared");
  testing::ForeignLock reader(folder_ / "shared.html", F_RDLCK);
  ASSERT_TRUE(reader.locked());
  document_.LoadDocument(folder_ / "shared.html");
  EXPECT_EQ(holder_.held(), "shared");
}

TEST_F(FilesTest, UnreadableFileFailsToOpen) {
  const std::string name = folder_ / "secret.html";
  WriteFile(name, "secret");
  ::chmod(name.c_str(), 0);
  const int status = testing::InChild(
      [&] {
        RecordingHolder holder("kept");
        DocumentText document(holder, kShiftJis);
        try {
          document.LoadDocument(name);
        } catch (const EFOpenError& failure) {
          return failure.Message() == "ファイル " + name + " は開けません" &&
                         holder.held() == "kept"
                     ? 0
                     : 2;
        }
        return 1;
      },
      /*unprivileged=*/true);
  EXPECT_EQ(status, 0);
}

TEST_F(FilesTest, TextTheHolderRefusesFailsWithRedrawingBackOn) {
  const std::string name = folder_ / "long.html";
  WriteFile(name, "0123456789");
  holder_.set_capacity(9);
  ExpectFailure<EInvalidOperation>([&] { document_.LoadDocument(name); },
                                   "文字列の大きさが メモ の制限を越えました");
  EXPECT_EQ(holder_.calls(), (std::vector<std::string>{"redraw off", "store 10", "redraw on"}));
}

TEST_F(FilesTest, FileOverTwoGigabytesIsRefusedBeforeReading) {
  const std::string name = folder_ / "sparse.bin";
  WriteFile(name, "");
  ASSERT_EQ(::truncate(name.c_str(), (std::int64_t{1} << 31)), 0);  // one byte over
  ExpectFailure<EInvalidOperation>([&] { document_.LoadDocument(name); },
                                   "文字列の大きさが メモ の制限を越えました");
  EXPECT_EQ(holder_.calls(), kRedrawOffOn);
  EXPECT_EQ(holder_.held(), "initial\r\n");
}

TEST_F(FilesTest, SaveWritesExactlyTheHeldBytes) {
  struct Row {
    const char* why;
    std::string old;  // empty: no file yet
    std::string text;
  };
  const Row rows[] = {
      {"a new file", "", "new\r\ntext"},
      {"over a longer file: no tail is left", std::string(5000, 'o'), "short"},
      {"Shift_JIS bytes and a lone LF go out as held", "x", Hex("82 A0 0A 82 0A 20")},
      {"an empty text makes an empty file", "old", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string name = folder_ / "out.html";
    std::filesystem::remove(name);
    if (!row.old.empty()) WriteFile(name, row.old);
    RecordingHolder holder(row.text);
    DocumentText(holder, kShiftJis).SaveDocument(name);
    EXPECT_EQ(ToHex(ReadFile(name)), ToHex(row.text));
    EXPECT_EQ(folder_.Names(), std::set<std::string>{"out.html"});
  }
}

TEST_F(FilesTest, SaveKeepsPermissionsAndFollowsLinks) {
  const std::string name = folder_ / "page.html";
  WriteFile(name, "old");
  ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
  document_.SaveDocument(name);
  EXPECT_EQ(testing::ModeOf(name) & 07777, 0640u);

  const mode_t mask = ::umask(022);
  document_.SaveDocument(folder_ / "fresh.html");
  ::umask(mask);
  EXPECT_EQ(testing::ModeOf(folder_ / "fresh.html") & 07777, 0644u);

  // The link stays a link; the file it names gets the bytes.
  ASSERT_EQ(::symlink("page.html", (folder_ / "link.html").c_str()), 0);
  RecordingHolder holder("through the link");
  DocumentText(holder, kShiftJis).SaveDocument(folder_ / "link.html");
  EXPECT_TRUE(S_ISLNK(testing::ModeOf(folder_ / "link.html")));
  EXPECT_EQ(ReadFile(name), "through the link");
  EXPECT_EQ(folder_.Names(), (std::set<std::string>{"fresh.html", "link.html", "page.html"}));
}

TEST_F(FilesTest, FilesThatCannotBeReplacedStayUntouched) {
  const std::string readOnly = folder_ / "read-only.html";
  WriteFile(readOnly, "read-only");
  ::chmod(readOnly.c_str(), 0444);  // holds for root too
  const std::string written = folder_ / "written.html";
  WriteFile(written, "written");
  testing::ForeignLock writer(written, F_WRLCK);
  const std::string read = folder_ / "read.html";
  WriteFile(read, "read");
  testing::ForeignLock reader(read, F_RDLCK);
  ASSERT_TRUE(writer.locked() && reader.locked());
  ::mkdir((folder_ / "folder.html").c_str(), 0755);
  ::symlink("loop", (folder_ / "loop").c_str());

  const std::set<std::string> before = folder_.Names();
  const std::string names[] = {
      readOnly,
      written,
      read,
      folder_ / "folder.html",
      folder_ / "missing/page.html",
      folder_ / "loop",
      std::string("page\0.html", 10),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ExpectFailure<EFCreateError>([&] { document_.SaveDocument(name); },
                                 "ファイル " + name + " を作成できません");
  }
  EXPECT_EQ(ReadFile(readOnly), "read-only");
  EXPECT_EQ(ReadFile(written), "written");
  EXPECT_EQ(ReadFile(read), "read");
  EXPECT_EQ(folder_.Names(), before) << "no temporary file is left";
}

TEST_F(FilesTest, SaveWithoutPermissionFails) {
  const std::string closed = folder_ / "closed";
  ::mkdir(closed.c_str(), 0555);
  const std::string othersFile = folder_ / "others.html";
  WriteFile(othersFile, "others");
  ::chmod(othersFile.c_str(), 0644);  // writable by its owner only
  struct stat info {};
  ::stat(othersFile.c_str(), &info);
  const int status = testing::InChild(
      [&] {
        RecordingHolder holder("text");
        DocumentText document(holder, kShiftJis);
        int wrong = 0;
        std::vector<std::string> names = {closed + "/page.html"};
        if (::getuid() != info.st_uid) names.push_back(othersFile);
        for (const std::string& name : names) {
          try {
            document.SaveDocument(name);
            ++wrong;
          } catch (const EFCreateError& failure) {
            if (failure.Message() != "ファイル " + name + " を作成できません") ++wrong;
          }
        }
        return wrong;
      },
      /*unprivileged=*/true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(othersFile), "others");
  EXPECT_TRUE(std::filesystem::is_empty(closed));
}

// The disk fills up midway: a file-size limit in a child process makes the
// write fail after some bytes have gone out, for a save and for a backup.
TEST_F(FilesTest, WriteThatFailsMidwayLeavesTheOldFileWhole) {
  const std::string name = folder_ / "page.html";
  const std::string old = "old content that must survive\r\n";
  WriteFile(name, old);
  WriteFile(name + ".BackUP", old);
  for (const bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "backup" : "save");
    const int status = testing::InChild([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
      RecordingHolder holder(std::string(100000, 'x'));
      DocumentText document(holder, kShiftJis);
      try {
        backup ? document.WriteBackup(name) : document.SaveDocument(name);
      } catch (const EWriteError& failure) {
        return failure.Message() == "ストリームへの書き込みエラー" ? 0 : 2;
      }
      return 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(name), old);
    EXPECT_EQ(ReadFile(name + ".BackUP"), old);
    EXPECT_EQ(folder_.Names(), (std::set<std::string>{"page.html", "page.html.BackUP"}));
  }
}

TEST_F(FilesTest, FailedBackupNamesTheBackupFile) {
  const std::string name = folder_ / "page.html";
  WriteFile(name, "page");
  ::mkdir((name + ".BackUP").c_str(), 0755);
  document_.LoadDocument(name);
  ExpectFailure<EFCreateError>([&] { document_.WriteBackup(name); },
                               "ファイル " + name + ".BackUP を作成できません");
  EXPECT_EQ(holder_.held(), "page");
}

}  // namespace
}  // namespace slimora
