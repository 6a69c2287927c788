// Loading, saving and backups through real files in a temporary folder.
#include <acl/libacl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "core/FileBytes.h"
#include "tests/Bytes.h"
#include "tests/ChildProcess.h"
#include "tests/ExpectFailure.h"
#include "tests/ForeignLocks.h"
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

constexpr TextEncoding kShiftJis = TextEncoding::ShiftJis;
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

// A UTF-16 file holds NUL bytes: its load reads on past them, to its end or
// its first U+0000 unit, and its backup holds all of it; a byte encoding's
// text still ends at its first NUL byte.
TEST_F(FilesTest, AUtf16LoadReadsPastNulBytesAndItsBackupHoldsTheWholeText) {
  struct Row {
    const char* why;
    std::string file;
    TextEncoding encoding;
    std::string held;
  };
  const std::string ascii = testing::Utf16Of("<p>a  b c d</p>\r\n", false);
  const std::string page = ascii + Hex("42 30 0A 00");
  const std::string pageHeld = ascii + Hex("42 30 0D 00 0A 00");
  const Row rows[] = {
      {"little-endian with a byte-order mark", Hex("FF FE") + page, TextEncoding::Utf16Le,
       Hex("FF FE") + pageHeld},
      {"little-endian without one", page, TextEncoding::Utf16Le, pageHeld},
      {"big-endian, an odd last byte", Hex("FE FF 30 42 00 0D 41"), TextEncoding::Utf16Be,
       Hex("FE FF 30 42 00 0D 00 0A 41")},
      {"cut at the first U+0000 unit", Hex("FF FE 41 00 00 00 42 00"), TextEncoding::Utf16Le,
       Hex("FF FE 41 00")},
      {"Shift_JIS is still cut at its first NUL", "ab" + Hex("00") + testing::Utf16Of("cd", false),
       TextEncoding::ShiftJis, "ab"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string name = folder_ / "page.html";
    WriteFile(name, row.file);
    EXPECT_EQ(document_.LoadDocument(name), row.encoding);
    document_.WriteBackup(name);
    EXPECT_EQ(ToHex(holder_.held()), ToHex(row.held));
    EXPECT_EQ(ToHex(ReadFile(name + ".BackUP")), ToHex(row.held));
  }
  // A large file whose first NUL byte lies past the first chunk read.
  std::string large = Hex("FF FE");
  while (large.size() < (3 << 20)) large += Hex("42 30 20 00 0D 00 0A 00");
  const std::string name = folder_ / "large.html";
  WriteFile(name, large + Hex("41 00 00 00 41 00"));
  document_.LoadDocument(name);
  EXPECT_TRUE(holder_.held() == large + Hex("41 00"));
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
      {"ISO-2022-JP: an LF in JIS X 0208 mode is no line break",
       Hex("1B 24 42 46 7C 0A 46 7C 1B 28 42 0A"), TextEncoding::Iso2022Jp,
       Hex("1B 24 42 46 7C 0A 46 7C 1B 28 42 0D 0A")},
      {"the bytes before the first NUL alone: UTF-8, whatever comes after it",
       Hex("E3 81 82 0A 00 82 0A FF"), TextEncoding::Utf8, Hex("E3 81 82 0D 0A")},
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

// A large file's line breaks come out as a small one's, whatever bytes
// stand around the first LF from its middle on, where its text may be taken
// in two parts.
TEST_F(FilesTest, ALargeLoadNormalisesAsOnePassDoesWhateverBytesMeetInItsMiddle) {
  std::mt19937 random(4);
  const char* const kLines[] = {"<p>\x82\xA0", "a\n", "b\r", "c\r\n", "\x82\n", "\x82\r\n", "  "};
  auto lines = [&](std::size_t size) {
    std::string text;
    while (text.size() < size) text += kLines[random() % std::size(kLines)];
    return text;
  };
  const std::string before = lines(std::size_t{3} << 20), after = lines(std::size_t{3} << 20);
  const char* const middles[] = {
      "\n",     "\r\n",     "\r\r\n",   "\n\r",     "\n\n",
      "\x82\n", "\x82\r\n", "\n\x82\n", "\n\x82\r", "\x82\x82\n",
  };
  for (const char* middle : middles) {
    SCOPED_TRACE(ToHex(middle));
    // No LF between the middle of the file and `middle`.
    const std::string file = before + std::string(4096, 'x') + middle + after;
    const std::string name = folder_ / "large.html";
    WriteFile(name, file);
    document_.LoadDocument(name);
    ASSERT_TRUE(holder_.held() == NormalizeLineBreaks(file, LeadByteSet::CodePage932()));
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

// flock(2) locks count as record locks do: a file another program holds
// under an exclusive one is neither loaded nor replaced; under a shared one it
// loads but is not replaced.
TEST_F(FilesTest, FlockLocksAreHonouredLikeRecordLocks) {
  const std::string name = folder_ / "page.html";
  WriteFile(name, "locked");
  for (const int operation : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(operation == LOCK_EX ? "exclusive" : "shared");
    testing::ForeignFlock other(name, operation);
    ASSERT_TRUE(other.locked());
    if (operation == LOCK_EX) {
      ExpectFailure<EFOpenError>([&] { document_.LoadDocument(name); },
                                 "ファイル " + name + " は開けません");
      EXPECT_EQ(holder_.held(), "initial\r\n");
    } else {
      document_.LoadDocument(name);
      EXPECT_EQ(holder_.held(), "locked");
    }
    RecordingHolder holder("new");
    ExpectFailure<EFCreateError>([&] { DocumentText(holder, kShiftJis).SaveDocument(name); },
                                 "ファイル " + name + " を作成できません");
    EXPECT_EQ(ReadFile(name), "locked");
  }
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"page.html"});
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
  // Nine bytes fit, the eleven they become do not.
  const std::string name = folder_ / "long.html";
  WriteFile(name, "0123456\n\n");
  holder_.set_capacity(9);
  ExpectFailure<EInvalidOperation>([&] { document_.LoadDocument(name); },
                                   "文字列の大きさが メモ の制限を越えました");
  EXPECT_EQ(holder_.calls(), (std::vector<std::string>{"redraw off", "store 11", "redraw on"}));
}

// A file over the holder's capacity is refused without being normalised or
// offered once the bytes up to the capacity hold no NUL; with a NUL early
// enough it loads cut there, as any file does.
TEST_F(FilesTest, OversizedFileIsRefusedBeforeItIsNormalised) {
  struct Row {
    const char* why;
    std::string file;
    const char* held;  // nullptr: refused
    std::vector<std::string> calls;
  };
  const std::string tail(100, 'x');
  const Row rows[] = {
      {"no NUL", "0123456789" + tail, nullptr, kRedrawOffOn},
      {"the first NUL after the capacity", std::string("012345678\0", 10) + tail, nullptr,
       kRedrawOffOn},
      {"the first NUL right at the capacity",
       std::string("01234567\0", 9) + tail,
       "01234567",
       {"redraw off", "store 8", "redraw on"}},
      {"an early NUL",
       std::string("0123\0", 5) + tail,
       "0123",
       {"redraw off", "store 4", "redraw on"}},
      {"fits before its NUL, not once normalised",
       std::string("0123456\n\0", 9) + tail,
       nullptr,
       {"redraw off", "store 9", "redraw on"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string name = folder_ / "large.html";
    WriteFile(name, row.file);
    RecordingHolder holder("initial");
    holder.set_capacity(8);
    DocumentText document(holder, kShiftJis);
    if (row.held == nullptr) {
      ExpectFailure<EInvalidOperation>([&] { document.LoadDocument(name); },
                                       "文字列の大きさが メモ の制限を越えました");
      EXPECT_EQ(holder.held(), "initial");
    } else {
      document.LoadDocument(name);
      EXPECT_EQ(holder.held(), row.held);
    }
    EXPECT_EQ(holder.calls(), row.calls);
  }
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

// The bytes this process has read from files so far, or nullopt where the
// system does not count them.
std::optional<std::uint64_t> BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

// Reading ends at the first NUL: a file of 2 GiB - 1 bytes that holds little
// more than NULs (sparse, so it costs no disk) loads as the text before its
// first NUL, which is what the backup holds, and the command line's read
// refuses it; neither reads on to the end.
TEST_F(FilesTest, ReadingEndsAtTheFirstNul) {
  const std::string name = folder_ / "sparse.html";
  WriteFile(name, "a");
  ASSERT_EQ(::truncate(name.c_str(), (std::int64_t{1} << 31) - 1), 0);
  const std::optional<std::uint64_t> before = BytesRead();
  EXPECT_EQ(document_.LoadDocument(name), TextEncoding::ShiftJis);
  EXPECT_EQ(holder_.held(), "a");
  document_.WriteBackup(name);
  EXPECT_EQ(ReadFile(name + ".BackUP"), "a");
  ExpectFailure<ENulByteError>([&] { ReadFileBytes(name); },
                               "ファイル " + name + " にはNULバイトが含まれています");
  const std::optional<std::uint64_t> after = BytesRead();
  if (before && after) {
    EXPECT_LT(*after - *before, std::uint64_t{64} << 20);
  }
}

// A load, and the command line's read, find the encoding on the file's first
// bytes as they come in, and read each byte once.
TEST_F(FilesTest, AFileIsReadOnce) {
  const std::string name = folder_ / "page.html";
  std::string page;
  while (page.size() < (200 << 10)) page += "<p>\x82\xA0  x</p>\r\n";
  WriteFile(name, page);
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "a load" : "the command line's read");
    const std::optional<std::uint64_t> before = BytesRead();
    if (window) {
      document_.LoadDocument(name);
      EXPECT_TRUE(holder_.held() == page);
    } else {
      EXPECT_TRUE(ReadFileBytes(name) == page);
    }
    const std::optional<std::uint64_t> after = BytesRead();
    if (!before || !after) GTEST_SKIP() << "no /proc/self/io";
    // Reading /proc/self/io counts too, a few hundred bytes.
    EXPECT_GE(*after - *before, page.size());
    EXPECT_LT(*after - *before, page.size() + 4096);
  }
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

// A save is written past the page cache in whole blocks where the file
// system allows it, and the rest through it: every size comes back exactly,
// on a disk's file system and on tmpfs, in one piece or in many.
TEST_F(FilesTest, SavesComeBackExactlyAtEverySizeAroundTheirBlocks) {
  std::mt19937 random(4096);
  std::string bytes((std::size_t{3} << 20) + 123, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  const std::size_t sizes[] = {
      0, 1, 4095, 4096, 4097, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, bytes.size()};
  testing::TempFolder memory("/dev/shm");
  for (const std::string& folder : {folder_.path(), memory.path()}) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(folder + " " + std::to_string(size));
      const std::string name = folder + "/out.bin";
      const std::string_view wanted(bytes.data(), size);
      SaveFileBytes(name, wanted);
      EXPECT_TRUE(ReadFile(name) == wanted);
      {
        OutputFile output(name, /*flush=*/true);
        for (std::size_t at = 0; at < size;) {
          const std::size_t piece = std::min<std::size_t>(size - at, 1 + random() % 300000);
          output.Write(wanted.substr(at, piece));
          at += piece;
        }
        output.Commit();
      }
      EXPECT_TRUE(ReadFile(name) == wanted);
    }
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

// Another user's link in a sticky folder that everybody may write is not
// followed, whatever the system's protected-symlinks setting: not for the
// backup, the save or the load, not for a folder on the way, not on a later
// hop. Links that the kernel's rule allows are followed as before.
TEST_F(FilesTest, PlantedLinksInSharedStickyFoldersAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  constexpr uid_t kOther = 65534;
  auto plant = [](const std::string& target, const std::string& link, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  };
  const std::string victims = folder_ / "victims";
  ::mkdir(victims.c_str(), 0755);
  const std::string victim = victims + "/victim.txt";
  WriteFile(victim, "the victim's bytes");
  const std::string shared = folder_ / "shared";
  ::mkdir(shared.c_str(), 0755);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);

  const std::string page = shared + "/page.html";
  WriteFile(page, "page");
  plant(victim, page + ".BackUP", kOther);
  plant(victims + "/created.txt", shared + "/dangling.html", kOther);
  plant(victim, shared + "/planted.html", kOther);
  plant(victims, shared + "/site", kOther);
  plant(shared + "/planted.html", folder_ / "mine.html", 0);  // a hop of my own first

  document_.LoadDocument(page);
  ExpectFailure<EFCreateError>([&] { document_.WriteBackup(page); },
                               "ファイル " + page + ".BackUP を作成できません");
  for (const std::string& name : {shared + "/dangling.html", shared + "/planted.html",
                                  shared + "/site/new.html", folder_ / "mine.html"}) {
    SCOPED_TRACE(name);
    ExpectFailure<EFCreateError>([&] { document_.SaveDocument(name); },
                                 "ファイル " + name + " を作成できません");
  }
  for (const std::string& name :
       {shared + "/planted.html", shared + "/site/victim.txt", folder_ / "mine.html"}) {
    SCOPED_TRACE(name);
    ExpectFailure<EFOpenError>([&] { document_.LoadDocument(name); },
                               "ファイル " + name + " は開けません");
  }
  EXPECT_EQ(holder_.held(), "page");
  EXPECT_EQ(ReadFile(victim), "the victim's bytes");
  EXPECT_EQ(folder_.Names(), (std::set<std::string>{"mine.html", "shared", "victims"}));
  EXPECT_EQ(testing::TempFolder::NamesIn(victims), std::set<std::string>{"victim.txt"});
  EXPECT_TRUE(S_ISLNK(testing::ModeOf(page + ".BackUP")));

  // Followed: my own link there, the folder owner's link, and another user's
  // link where the folder is not both sticky and writable by everybody.
  const std::string owned = folder_ / "owned";
  ::mkdir(owned.c_str(), 0755);
  ASSERT_EQ(::chmod(owned.c_str(), 01777), 0);
  ASSERT_EQ(::chown(owned.c_str(), kOther - 1, kOther - 1), 0);
  const std::string open = folder_ / "open";
  ::mkdir(open.c_str(), 0755);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  const std::string group = folder_ / "group";
  ::mkdir(group.c_str(), 0755);
  ASSERT_EQ(::chmod(group.c_str(), 01775), 0);
  plant(victim, shared + "/own.html", 0);
  plant(victims, shared + "/own-site", 0);
  plant(victim, owned + "/owners.html", kOther - 1);
  plant(victim, open + "/others.html", kOther);
  plant(victim, group + "/others.html", kOther);
  for (const std::string& name :
       {shared + "/own.html", shared + "/own-site/victim.txt", owned + "/owners.html",
        open + "/others.html", group + "/others.html"}) {
    SCOPED_TRACE(name);
    WriteFile(victim, "before");
    RecordingHolder holder(name);
    DocumentText(holder, kShiftJis).SaveDocument(name);
    EXPECT_EQ(ReadFile(victim), name);
    DocumentText(holder_, kShiftJis).LoadDocument(name);
    EXPECT_EQ(holder_.held(), name);
  }
  EXPECT_TRUE(S_ISLNK(testing::ModeOf(shared + "/own.html")));
}

std::string AccessAcl(const std::string& path) {
  acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return "none";
  char* text = ::acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS | TEXT_ABBREVIATE);
  std::string result = text != nullptr ? text : "none";
  ::acl_free(text);
  ::acl_free(acl);
  return result;
}

std::string Attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
  return length < 0 ? "none" : std::string(value, static_cast<std::size_t>(length));
}

// A save keeps the old file's ACL (the mode's group bits are its mask, not
// the group's rights) and its extended attributes. Attributes that only root
// may set are left out when another user saves; attributes that cannot be
// read fail the save rather than go missing.
TEST_F(FilesTest, SaveKeepsTheAclAndTheExtendedAttributes) {
  const std::string name = folder_ / "page.html";
  WriteFile(name, "old");
  const std::string kAcl = "u::rw-,u:65534:rw-,g::r--,m::rw-,o::rw-";
  acl_t acl = ::acl_from_text(kAcl.c_str());
  ASSERT_NE(acl, nullptr);
  const int aclSet = ::acl_set_file(name.c_str(), ACL_TYPE_ACCESS, acl);
  ::acl_free(acl);
  if (aclSet != 0 || ::setxattr(name.c_str(), "user.origin", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "the file system has no ACLs or user attributes";
  }
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::setxattr(name.c_str(), "trusted.origin", "root's", 6, 0), 0);
  }

  document_.SaveDocument(name);
  EXPECT_EQ(ReadFile(name), "initial\r\n");
  EXPECT_EQ(AccessAcl(name), kAcl);
  EXPECT_EQ(testing::ModeOf(name) & 0777, 0666u) << "the group bits are the mask";
  EXPECT_EQ(Attribute(name, "user.origin"), "kept");
  if (!root) return;
  EXPECT_EQ(Attribute(name, "trusted.origin"), "root's");

  // Another user (named in the ACL) saves: root's attribute is left out, the
  // rest is kept.
  ::chmod(folder_.path().c_str(), 0777);
  const int savedInOpenFolder = testing::InChild(
      [&] {
        RecordingHolder holder("nobody's");
        try {
          DocumentText(holder, kShiftJis).SaveDocument(name);
        } catch (const Exception& failure) {
          std::fprintf(stderr, "%s\n", failure.what());
          return 1;
        }
        return 0;
      },
      /*unprivileged=*/true);
  EXPECT_EQ(savedInOpenFolder, 0);
  EXPECT_EQ(ReadFile(name), "nobody's");
  EXPECT_EQ(AccessAcl(name), kAcl);
  EXPECT_EQ(Attribute(name, "user.origin"), "kept");
  EXPECT_EQ(Attribute(name, "trusted.origin"), "none");

  // Writable but not readable for the other user: its attributes cannot be
  // read, so the file is not replaced.
  const std::string writeOnly = folder_ / "write-only.html";
  WriteFile(writeOnly, "write-only");
  ::chmod(writeOnly.c_str(), 0622);
  ASSERT_EQ(::setxattr(writeOnly.c_str(), "user.origin", "kept", 4, 0), 0);
  const int refused = testing::InChild(
      [&] {
        RecordingHolder holder("nobody's");
        try {
          DocumentText(holder, kShiftJis).SaveDocument(writeOnly);
        } catch (const EFCreateError& failure) {
          return failure.Message() == "ファイル " + writeOnly + " を作成できません" ? 0 : 2;
        }
        return 1;
      },
      /*unprivileged=*/true);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(ReadFile(writeOnly), "write-only");
  EXPECT_EQ(folder_.Names(), (std::set<std::string>{"page.html", "write-only.html"}));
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

// A file of the user's own, made while its folder is still open to root:
// as root it goes to the user that InChild(..., true) becomes.
void WriteUsersFile(const std::string& path, const std::string& bytes, mode_t mode) {
  WriteFile(path, bytes);
  ::chmod(path.c_str(), mode);
  if (::geteuid() == 0) ::chown(path.c_str(), 65534, 65534);
}

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

// A folder that takes no new file from the user (mode 555) with a file in it
// that the user may write: no temporary can be made there, so the file is
// written in place, keeping its inode, its rights and its hard links; shorter
// and longer texts alike, from a save, an output and one in pieces. An
// output that is never committed writes nothing.
TEST_F(FilesTest, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  const std::string closed = folder_ / "closed";
  ::mkdir(closed.c_str(), 0755);
  enum class Way { kSave, kOutput, kPieces, kNoCommit };
  struct Row {
    const char* why;
    Way way;
    std::string old;
    std::string wanted;
  };
  const Row rows[] = {
      {"a shorter save", Way::kSave, "a long old text that is cut short\r\n", "short\r\n"},
      {"a longer save", Way::kSave, "old\r\n", std::string(300000, 'x') + "\r\n"},
      {"an empty output", Way::kOutput, "old", ""},
      {"an output in pieces", Way::kPieces, "old old", "first, second and last"},
      {"no commit", Way::kNoCommit, "old", "old"},
  };
  std::vector<ino_t> inodes;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string name = closed + "/page" + std::to_string(i) + ".html";
    WriteUsersFile(name, rows[i].old, 0644);
    ASSERT_EQ(::link(name.c_str(), (name + ".link").c_str()), 0);
    inodes.push_back(InodeOf(name));
  }
  ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
  const std::set<std::string> before = testing::TempFolder::NamesIn(closed);

  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.why);
    const std::string name = closed + "/page" + std::to_string(i) + ".html";
    const int status = testing::InChild(
        [&] {
          try {
            switch (row.way) {
              case Way::kSave: {
                RecordingHolder holder(row.wanted);
                DocumentText(holder, kShiftJis).SaveDocument(name);
                break;
              }
              case Way::kOutput:
                WriteOutputFile(name, row.wanted, /*flush=*/false);
                break;
              case Way::kPieces: {
                OutputFile output(name, /*flush=*/true);
                output.Write("first, ");
                output.Write("second");
                output.Commit(" and last");
                break;
              }
              case Way::kNoCommit: {
                OutputFile output(name, /*flush=*/false);
                output.Write("never committed");
                break;
              }
            }
          } catch (const Exception& failure) {
            std::fprintf(stderr, "%s\n", failure.Message().c_str());
            return 1;
          }
          return 0;
        },
        /*unprivileged=*/true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(name), row.wanted);
    EXPECT_EQ(ReadFile(name + ".link"), row.wanted) << "a hard link sees the new bytes";
    EXPECT_EQ(InodeOf(name), inodes[i]);
    EXPECT_EQ(testing::ModeOf(name) & 07777, 0644u);
  }
  EXPECT_EQ(testing::TempFolder::NamesIn(closed), before) << "no temporary was made";
}

// What cannot be written in place fails in such a folder as before, with
// nothing changed: a read-only file, a file another program has locked, a
// new file, and a backup (always a new file of its own), also one that
// exists and may be written.
TEST_F(FilesTest, AFolderThatTakesNoNewFileStillRefusesWhatCannotBeWrittenInPlace) {
  const std::string closed = folder_ / "closed";
  ::mkdir(closed.c_str(), 0755);
  const std::string page = closed + "/page.html";
  const std::string readOnly = closed + "/read-only.html";
  const std::string locked = closed + "/locked.html";
  WriteUsersFile(page, "page", 0644);
  WriteUsersFile(page + ".BackUP", "old backup", 0644);
  WriteUsersFile(readOnly, "read-only", 0444);
  WriteUsersFile(locked, "locked", 0644);
  const std::string fresh = closed + "/fresh.html";
  const std::string freshBackup = fresh + ".BackUP";
  ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
  const testing::ForeignLock lock(locked, F_RDLCK);
  ASSERT_TRUE(lock.locked());
  const std::set<std::string> before = testing::TempFolder::NamesIn(closed);

  const int status = testing::InChild(
      [&] {
        RecordingHolder holder("new");
        DocumentText document(holder, kShiftJis);
        const std::vector<std::pair<std::string, std::function<void()>>> writes = {
            {readOnly, [&] { document.SaveDocument(readOnly); }},
            {locked, [&] { document.SaveDocument(locked); }},
            {fresh, [&] { document.SaveDocument(fresh); }},
            {fresh, [&] { WriteOutputFile(fresh, "new", /*flush=*/false); }},
            {page + ".BackUP", [&] { document.WriteBackup(page); }},
            {freshBackup, [&] { document.WriteBackup(fresh); }},
        };
        int wrong = 0;
        for (const auto& [written, write] : writes) {
          try {
            write();
            ++wrong;
          } catch (const EFCreateError& failure) {
            if (failure.Message() != "ファイル " + written + " を作成できません") ++wrong;
          } catch (const Exception&) {
            ++wrong;
          }
        }
        return wrong;
      },
      /*unprivileged=*/true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(page), "page");
  EXPECT_EQ(ReadFile(page + ".BackUP"), "old backup");
  EXPECT_EQ(ReadFile(readOnly), "read-only");
  EXPECT_EQ(ReadFile(locked), "locked");
  EXPECT_EQ(testing::TempFolder::NamesIn(closed), before);
}

// Written in place, a file gets its room before any byte: a size limit
// below the new length (the child keeps the default action of SIGXFSZ, which
// would end it) fails the save with the file byte for byte as it was.
TEST_F(FilesTest, ASizeLimitFailsAWriteInPlaceBeforeAnyByteChanges) {
  const std::string closed = folder_ / "closed";
  ::mkdir(closed.c_str(), 0755);
  const std::string name = closed + "/page.html";
  const std::string old(1000, 'o');
  WriteUsersFile(name, old, 0644);
  ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
  for (const bool flush : {true, false}) {
    SCOPED_TRACE(flush ? "a save" : "an output");
    const int status = testing::InChild(
        [&] {
          std::signal(SIGXFSZ, SIG_DFL);
          const rlimit limit{4096, 4096};
          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
          const std::string wanted(100000, 'n');
          try {
            if (flush) {
              SaveFileBytes(name, wanted);
            } else {
              WriteOutputFile(name, wanted, /*flush=*/false);
            }
          } catch (const EWriteError& failure) {
            return failure.Message() == "ストリームへの書き込みエラー" ? 0 : 2;
          } catch (const Exception&) {
            return 4;
          }
          return 1;
        },
        /*unprivileged=*/true);
    EXPECT_EQ(status, 0) << "-1: the child was killed";
    EXPECT_EQ(ReadFile(name), old);
  }
}

// In a sticky folder only the owner of a file (or of the folder) may replace
// it, even where others may write to it: such a save cannot create the file,
// which is known before anything is written.
TEST_F(FilesTest, SaveOverAnotherUsersFileInAStickyFolderCannotReplaceIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of two users need root";
  const std::string shared = folder_ / "shared";
  ::mkdir(shared.c_str(), 0755);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string roots = shared + "/roots.html";
  WriteFile(roots, "root's");
  ::chmod(roots.c_str(), 0666);  // others may write it, not replace it
  const std::string nobodys = shared + "/nobodys.html";
  WriteFile(nobodys, "nobody's");
  ASSERT_EQ(::chown(nobodys.c_str(), 65534, 65534), 0);

  const int status = testing::InChild(
      [&] {
        RecordingHolder holder("new");
        DocumentText document(holder, kShiftJis);
        try {
          document.SaveDocument(roots);
          return 1;
        } catch (const EFCreateError& failure) {
          if (failure.Message() != "ファイル " + roots + " を作成できません") return 2;
        } catch (const Exception&) {
          return 3;
        }
        document.SaveDocument(nobodys);  // its own file
        return 0;
      },
      /*unprivileged=*/true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(roots), "root's");
  EXPECT_EQ(ReadFile(nobodys), "new");
  // Root, the folder's owner, may.
  document_.SaveDocument(nobodys);
  EXPECT_EQ(ReadFile(nobodys), "initial\r\n");
  EXPECT_EQ(testing::TempFolder::NamesIn(shared),
            (std::set<std::string>{"nobodys.html", "roots.html"}));
}

// The disk fills up midway: a file-size limit in a child process makes the
// write fail after some bytes have gone out, for a save and for a backup. The
// child keeps the default action of SIGXFSZ, which would end it.
TEST_F(FilesTest, WriteThatFailsMidwayLeavesTheOldFileWhole) {
  const std::string name = folder_ / "page.html";
  const std::string old = "old content that must survive\r\n";
  WriteFile(name, old);
  WriteFile(name + ".BackUP", old);
  enum class Way { kSave, kBackup, kOutputFile };
  for (const Way way : {Way::kSave, Way::kBackup, Way::kOutputFile}) {
    SCOPED_TRACE(static_cast<int>(way));
    const int status = testing::InChild([&] {
      std::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
      RecordingHolder holder(std::string(100000, 'x'));
      DocumentText document(holder, kShiftJis);
      try {
        switch (way) {
          case Way::kSave:
            document.SaveDocument(name);
            break;
          case Way::kBackup:
            document.WriteBackup(name);
            break;
          case Way::kOutputFile:
            WriteOutputFile(name, holder.held(), /*flush=*/false);
            break;
        }
      } catch (const EWriteError& failure) {
        return failure.Message() == "ストリームへの書き込みエラー" ? 0 : 2;
      }
      return 1;
    });
    EXPECT_EQ(status, 0) << "-1: the child was killed";
    EXPECT_EQ(ReadFile(name), old);
    EXPECT_EQ(ReadFile(name + ".BackUP"), old);
    EXPECT_EQ(folder_.Names(), (std::set<std::string>{"page.html", "page.html.BackUP"}));
  }
}

// A save killed midway leaves no temporary file: the new file has no name
// until it is complete. Saved as a user other than root, for whom the name is
// given through /proc.
TEST_F(FilesTest, ASaveKilledMidwayLeavesNothingBehind) {
  const std::string shared = folder_ / "shared";
  ::mkdir(shared.c_str(), 0777);
  ::chmod(shared.c_str(), 0777);
  const int probe = ::open(shared.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << "the file system has no unnamed files";
  ::close(probe);
  const std::string name = shared + "/page.html";

  // The child dies as it takes the text, after the new file was made.
  class DyingHolder : public RecordingHolder {
   public:
    std::string HeldText() const override {
      ::raise(SIGKILL);
      return {};
    }
  };
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "over a file" : "a new file");
    if (exists) {
      WriteFile(name, "old");
      ::chmod(name.c_str(), 0666);
    }
    const int killed = testing::InChild(
        [&] {
          DyingHolder holder;
          DocumentText(holder, kShiftJis).SaveDocument(name);
          return 0;
        },
        /*unprivileged=*/true);
    EXPECT_EQ(killed, -1);
    EXPECT_EQ(testing::TempFolder::NamesIn(shared),
              exists ? std::set<std::string>{"page.html"} : std::set<std::string>{});
    if (exists) {
      EXPECT_EQ(ReadFile(name), "old");
    }
  }

  const int saved = testing::InChild(
      [&] {
        RecordingHolder holder("new");
        DocumentText(holder, kShiftJis).SaveDocument(name);
        return 0;
      },
      /*unprivileged=*/true);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(ReadFile(name), "new");
  EXPECT_EQ(testing::TempFolder::NamesIn(shared), std::set<std::string>{"page.html"});
}

// A backup holds the document's text, so it gets no more rights for others
// than the document has now, whatever an older backup had: it is made anew
// with the user's reading and writing and, within the umask, the document's
// bits for its group and for others, and takes no mode, ACL or attribute
// from the backup it replaces.
TEST_F(FilesTest, ABackupHasNoMoreRightsThanTheDocument) {
  struct Row {
    const char* why;
    mode_t document;
    mode_t mask;
    mode_t oldBackup;  // 0: none yet
    mode_t backup;
  };
  const Row rows[] = {
      {"a private document", 0600, 022, 0, 0600},
      {"a readable document", 0644, 022, 0, 0644},
      {"the umask applies", 0640, 027, 0, 0640},
      {"the umask applies to others' bits", 0666, 027, 0, 0640},
      {"an older readable backup of a document made private", 0600, 022, 0644, 0600},
      {"an older backup open to everybody", 0640, 0, 0666, 0640},
      {"a read-only document: the next backup can still replace this one", 0444, 022, 0, 0644},
      {"no execute bits", 0755, 022, 0, 0644},
  };
  const std::string name = folder_ / "page.html";
  const std::string backup = name + ".BackUP";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::filesystem::remove(backup);
    WriteFile(name, "page");
    ASSERT_EQ(::chmod(name.c_str(), row.document), 0);
    bool aclSet = false;
    if (row.oldBackup != 0) {
      WriteFile(backup, "old backup");
      ASSERT_EQ(::chmod(backup.c_str(), row.oldBackup), 0);
      acl_t acl = ::acl_from_text("u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--");
      aclSet = acl != nullptr && ::acl_set_file(backup.c_str(), ACL_TYPE_ACCESS, acl) == 0 &&
               ::setxattr(backup.c_str(), "user.origin", "old", 3, 0) == 0;
      ::acl_free(acl);
    }
    const mode_t mask = ::umask(row.mask);
    document_.LoadDocument(name);
    document_.WriteBackup(name);
    ::umask(mask);
    EXPECT_EQ(ReadFile(backup), "page");
    EXPECT_EQ(testing::ModeOf(backup) & 07777, row.backup);
    EXPECT_EQ(testing::ModeOf(name) & 07777, row.document) << "the document keeps its rights";
    if (aclSet) {
      EXPECT_EQ(Attribute(backup, "system.posix_acl_access"), "none");
      EXPECT_EQ(Attribute(backup, "user.origin"), "none");
    }
  }
  EXPECT_EQ(folder_.Names(), (std::set<std::string>{"page.html", "page.html.BackUP"}));
}

// A file under the backup's name, left in a sticky folder that everybody may
// write by a user who owns neither it nor the folder, would receive the text
// of a private document and keep it readable for that user: it is not
// replaced, also not by root, whatever the system's protected-regular
// setting. The folder owner's file is replaced by a backup of the user's own.
TEST_F(FilesTest, ABackupPlantedInAStickyFolderIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
  constexpr uid_t kOther = 65534;
  constexpr uid_t kFolderOwner = 65533;
  struct Row {
    const char* why;
    uid_t folderOwner;
    uid_t backupOwner;
    bool replaced;
  };
  const Row rows[] = {
      {"another user's file in the user's sticky folder", 0, kOther, false},
      {"another user's file in a sticky folder of a third", kFolderOwner, kOther, false},
      {"the folder owner's file", kFolderOwner, kFolderOwner, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    testing::TempFolder shared;
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    ASSERT_EQ(::chown(shared.path().c_str(), row.folderOwner, row.folderOwner), 0);
    const std::string name = shared / "secret.html";
    const std::string backup = name + ".BackUP";
    WriteFile(name, "private text");
    ASSERT_EQ(::chmod(name.c_str(), 0600), 0);
    WriteFile(backup, "");
    ASSERT_EQ(::chown(backup.c_str(), row.backupOwner, row.backupOwner), 0);
    ASSERT_EQ(::chmod(backup.c_str(), 0666), 0);
    acl_t acl = ::acl_from_text("u::rw-,u:65532:rw-,g::rw-,m::rw-,o::rw-");
    if (acl != nullptr) ::acl_set_file(backup.c_str(), ACL_TYPE_ACCESS, acl);
    ::acl_free(acl);

    document_.LoadDocument(name);
    struct stat info {};
    if (row.replaced) {
      document_.WriteBackup(name);
      EXPECT_EQ(ReadFile(backup), "private text");
      ASSERT_EQ(::stat(backup.c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, 0u);
      EXPECT_EQ(info.st_gid, 0u);
      EXPECT_EQ(info.st_mode & 07777, 0600u);
      EXPECT_EQ(Attribute(backup, "system.posix_acl_access"), "none");
    } else {
      ExpectFailure<EFCreateError>([&] { document_.WriteBackup(name); },
                                   "ファイル " + backup + " を作成できません");
      EXPECT_EQ(ReadFile(backup), "");
      ASSERT_EQ(::stat(backup.c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, row.backupOwner);
      EXPECT_EQ(info.st_mode & 07777, 0666u);
    }
    EXPECT_EQ(shared.Names(), (std::set<std::string>{"secret.html", "secret.html.BackUP"}));
  }
}

// A thread that keeps the folders it walked goes on writing into and reading
// from the folder its path led to at first, also once that is renamed and
// another takes its name; without that, and once it stops, every path is
// walked anew. Either way the last name is looked at each time: a link put
// there later is followed by the rule for links, and another user's link
// planted in a shared sticky folder is not.
TEST_F(FilesTest, KeptFoldersAreWalkedOnceAndTheLastNameEveryTime) {
  const std::string site = folder_ / "site";
  const std::string moved = folder_ / "moved";
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "walked anew");
    std::filesystem::remove_all(site);
    std::filesystem::remove_all(moved);
    ::mkdir(site.c_str(), 0755);
    std::optional<KeepWalkedFolders> walked;
    if (keep) walked.emplace();
    WriteOutputFile(site + "/a.html", "a", /*flush=*/false);
    ASSERT_EQ(::rename(site.c_str(), moved.c_str()), 0);
    ::mkdir(site.c_str(), 0755);
    SaveFileBytes(site + "/b.html", "b");
    const std::string held = keep ? moved : site;
    EXPECT_EQ(ReadFile(held + "/b.html"), "b");
    if (keep) {
      EXPECT_EQ(ReadFileBytes(site + "/a.html"), "a");
    } else {
      EXPECT_THROW(ReadFileBytes(site + "/a.html"), EFOpenError);
    }
    ASSERT_EQ(::symlink("b.html", (held + "/link.html").c_str()), 0);
    WriteOutputFile(site + "/link.html", "through the link", /*flush=*/false);
    EXPECT_TRUE(S_ISLNK(testing::ModeOf(held + "/link.html")));
    EXPECT_EQ(ReadFile(held + "/b.html"), "through the link");
    EXPECT_EQ(ReadFileBytes(site + "/link.html"), "through the link");
    walked.reset();
    WriteOutputFile(site + "/c.html", "c", /*flush=*/false);
    EXPECT_EQ(ReadFile(site + "/c.html"), "c");
  }

  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  const std::string shared = folder_ / "shared";
  ::mkdir(shared.c_str(), 0755);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string victim = folder_ / "victim.txt";
  WriteFile(victim, "the victim's bytes");
  const std::string page = shared + "/page.html";
  const KeepWalkedFolders walked;
  WriteOutputFile(page, "page", /*flush=*/false);
  EXPECT_EQ(ReadFileBytes(page), "page");
  ASSERT_EQ(::unlink(page.c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), page.c_str()), 0);
  ASSERT_EQ(::lchown(page.c_str(), 65534, 65534), 0);
  EXPECT_THROW(WriteOutputFile(page, "planted", /*flush=*/false), EFCreateError);
  EXPECT_THROW(ReadFileBytes(page), EFOpenError);
  EXPECT_EQ(ReadFile(victim), "the victim's bytes");
}

TEST_F(FilesTest, MakeFoldersMakesWhatIsMissingOnTheWay) {
  WriteFile(folder_ / "file", "");
  ::mkdir((folder_ / "real").c_str(), 0755);
  ::symlink("real", (folder_ / "link").c_str());
  struct Row {
    std::string path;
    bool made;
    std::string folder;  // that exists afterwards
  };
  const Row rows[] = {
      {folder_.path(), true, folder_.path()},
      {folder_ / "a/b/c", true, folder_ / "a/b/c"},
      {folder_ / "a/./d/../e/", true, folder_ / "a/e"},
      {folder_ / "link/new", true, folder_ / "real/new"},
      {folder_ / "file/new", false, ""},
      {folder_ / "file", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(MakeFolders(row.path), row.made);
    if (!row.folder.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(row.folder));
    }
  }
  EXPECT_EQ(folder_.Names(), (std::set<std::string>{"a", "file", "link", "real"}));
  EXPECT_EQ(testing::TempFolder::NamesIn(folder_ / "a"), (std::set<std::string>{"b", "d", "e"}));
}

// Sets or clears a flag of the file system's (FS_APPEND_FL, ...) on a
// folder; false where the file system or the user cannot.
bool SetFolderFlag(const std::string& path, int flag, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (set) {
    flags = on ? flags | flag : flags & ~flag;
    set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (fd >= 0) ::close(fd);
  return set;
}

// In an append-only folder a new file can be named but not renamed, and no
// name can be removed: a replacement there would leave its temporary behind.
// Such a folder, and an immutable one, take no new file, backup or new
// output at all; a file that is there is written in place, as an editor
// writes it, keeping its inode.
TEST_F(FilesTest, AFolderThatKeepsEveryNameTakesNoNewFileAndKeepsNoTemporary) {
  for (const int flag : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
    SCOPED_TRACE(flag == FS_APPEND_FL ? "append-only" : "immutable");
    // The system's temporary folder may lie on a file system without the
    // flags (tmpfs); the build tree is tried then.
    auto kept = std::make_unique<testing::TempFolder>();
    WriteFile(*kept / "page.html", "old");
    if (!SetFolderFlag(kept->path(), flag, true)) {
      kept = std::make_unique<testing::TempFolder>(std::filesystem::current_path());
      WriteFile(*kept / "page.html", "old");
      if (!SetFolderFlag(kept->path(), flag, true)) {
        GTEST_SKIP() << "the file system or the user cannot set the flag";
      }
    }
    const std::string name = *kept / "page.html";
    struct Unset {
      std::string path;
      int flag;
      ~Unset() { SetFolderFlag(path, flag, false); }
    } unset{kept->path(), flag};
    const ino_t inode = InodeOf(name);
    document_.LoadDocument(name);
    const std::vector<std::pair<std::string, std::function<void()>>> writes = {
        {*kept / "fresh.html", [&] { document_.SaveDocument(*kept / "fresh.html"); }},
        {name + ".BackUP", [&] { document_.WriteBackup(name); }},
        {*kept / "out.html", [&] { WriteOutputFile(*kept / "out.html", "out", /*flush=*/false); }},
    };
    for (const auto& [written, write] : writes) {
      SCOPED_TRACE(written);
      ExpectFailure<EFCreateError>(write, "ファイル " + written + " を作成できません");
    }
    EXPECT_EQ(ReadFile(name), "old");

    holder_.StoreText("saved in place");
    document_.SaveDocument(name);
    EXPECT_EQ(ReadFile(name), "saved in place");
    WriteOutputFile(name, "out", /*flush=*/false);
    EXPECT_EQ(ReadFile(name), "out");
    EXPECT_EQ(InodeOf(name), inode);
    EXPECT_EQ(kept->Names(), std::set<std::string>{"page.html"});
  }
}

// A file that is new takes its name directly where the file system has
// unnamed files, without a rename: at no moment has it a name of its own that
// a kill could leave behind. A file that exists is still replaced whole,
// keeping its rights.
TEST_F(FilesTest, ANewFileTakesItsNameWithoutATemporaryName) {
  const int probe = ::open(folder_.path().c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << "the file system has no unnamed files";
  ::close(probe);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, folder_.path().c_str(),
                                IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE),
            0);
  SaveFileBytes(folder_ / "saved.html", "saved");
  WriteOutputFile(folder_ / "output.html", "output", /*flush=*/false);
  std::vector<std::string> events;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      const char* kind = (event->mask & IN_CREATE) != 0     ? "create "
                         : (event->mask & IN_DELETE) != 0   ? "delete "
                         : (event->mask & IN_MOVED_TO) != 0 ? "moved to "
                                                            : "moved from ";
      events.push_back(kind + std::string(event->len != 0 ? event->name : ""));
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(events, (std::vector<std::string>{"create saved.html", "create output.html"}));
  EXPECT_EQ(ReadFile(folder_ / "saved.html"), "saved");
  EXPECT_EQ(ReadFile(folder_ / "output.html"), "output");

  ASSERT_EQ(::chmod((folder_ / "saved.html").c_str(), 0604), 0);
  SaveFileBytes(folder_ / "saved.html", "again");
  EXPECT_EQ(ReadFile(folder_ / "saved.html"), "again");
  EXPECT_EQ(testing::ModeOf(folder_ / "saved.html") & 07777, 0604u);
  EXPECT_EQ(folder_.Names(), (std::set<std::string>{"output.html", "saved.html"}));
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
