// The command line, run as a user runs it: the built program in a folder of
// its own, checked against the bytes it writes, its reports and exit codes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/DocumentText.h"
#include "core/Encoding.h"
#include "core/Failures.h"
#include "core/FileBytes.h"
#include "core/SpaceRuns.h"
#include "tests/Bytes.h"
#include "tests/ForeignLocks.h"
#include "tests/RecordingHolder.h"
#include "tests/TempFolder.h"
#include "tests/cli/CliRunner.h"

namespace slimora {
using namespace std::string_literals;
namespace {

using testing::CliResult;
using testing::ReadFile;
using testing::RunCli;
using testing::TempFolder;
using testing::ToHex;
using testing::WriteFile;

// Runs of two and three spaces, and LF line breaks.
const std::string kPage = "a  b   c\n";
const std::string kPageHarsh = "ab c\r\n";
const std::string kPageNormal = "a  bc\r\n";
const std::string kHarshReport = "Byteの減量に成功しました。";

// The system's text for `reason` in `locale`, as the program names it.
std::string ReasonIn(const char* locale, int reason) {
  const locale_t named = ::newlocale(LC_ALL_MASK, locale, nullptr);
  if (named == nullptr) return "no locale " + std::string(locale);
  std::string text = ::strerror_l(reason, named);
  ::freelocale(named);
  return text;
}

// A failure line of the Japanese locale: the program's name, the window's
// text, and the system's reason when there is one.
std::string Failed(const std::string& text, int reason = 0) {
  const std::string line = "slimora-cli: " + text;
  return reason == 0 ? line : line + " (" + ReasonIn("ja_JP.UTF-8", reason) + ")";
}

// Bytes whose results differ by encoding: 82 begins a character in
// Shift_JIS only, A4 in EUC-JP only, and in UTF-8 nothing does.
const std::string kMixed = "\x82  x\xA4  y\x82\nz\n";
const std::string kMixedShiftJis = "\x82  x\xA4y\x82\nz\r\n";
const std::string kMixedUtf8 = "\x82x\xA4y\x82\r\nz\r\n";
const std::string kMixedEucJp = "\x82x\xA4  y\x82\r\nz\r\n";

// あ␣␣あ in UTF-8: read as Shift_JIS its space is the second byte of a
// character and its LF too, so nothing changes.
const std::string kUtf8Page = "\xE3\x81\x82  \xE3\x81\x82\n";
const std::string kUtf8PageHarsh = "\xE3\x81\x82\xE3\x81\x82\r\n";

// これはテスト in EUC-JP and in Shift_JIS, enough for detection to tell.
const std::string kKanaEucJp = "\xA4\xB3\xA4\xEC\xA4\xCF\xA5\xC6\xA5\xB9\xA5\xC8\n";
const std::string kKanaShiftJis = "\x82\xB1\x82\xEA\x82\xCD\x83\x65\x83\x58\x83\x67\n";

// An undeclared ISO-2022-JP page: spaces after an escape sequence, and
// between two, where the first goes with them; spaces and an LF in JIS X 0208
// mode, which are no spaces and no line break; spaces after a stray ESC.
const std::string kIso2022JpPage =
    "<p>\x1B$BF|K\\\x1B(B  a\x1B(J  \x1B$B8l\x1B(B\n\x1B$BF|  \nK\\\x1B(B\n\x1B  $B\n";
const std::string kIso2022JpPageHarsh =
    "<p>\x1B$BF|K\\\x1B(Ba\x1B$B8l\x1B(B\r\n\x1B$BF|  \nK\\\x1B(B\r\n\x1B  $B\r\n";

struct Case {
  const char* why;
  std::map<std::string, std::string> files;  // made before the run
  std::vector<std::string> args;
  std::string input;  // standard input
  int exitCode;
  std::string out;                                               // standard output, exactly
  std::map<std::string, std::optional<std::string>> afterwards;  // nullopt: must not exist
  std::vector<std::string> reported;                             // lines of standard error
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.why; }

class CliTableTest : public ::testing::TestWithParam<Case> {};

TEST_P(CliTableTest, Run) {
  const Case& row = GetParam();
  TempFolder folder;
  for (const auto& [name, bytes] : row.files) {
    std::filesystem::create_directories(std::filesystem::path(folder / name).parent_path());
    WriteFile(folder / name, bytes);
  }
  const CliResult result = RunCli(folder.path(), row.args, row.input);
  EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
  EXPECT_EQ(ToHex(result.out), ToHex(row.out));
  for (const auto& [name, expected] : row.afterwards) {
    if (expected) {
      EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
      EXPECT_EQ(ToHex(ReadFile(folder / name)), ToHex(*expected)) << name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    }
  }
  for (const std::string& line : row.reported) {
    EXPECT_NE(result.err.find(line + "\n"), std::string::npos)
        << "expected \"" << line << "\" in:\n"
        << result.err;
  }
}

const Case kCases[] = {
    {"harsh to standard output",
     {{"a.html", kPage}},
     {"--harsh", "a.html"},
     "",
     0,
     kPageHarsh,
     {{"a.html", kPage}, {"a.html.BackUP", std::nullopt}},
     {"a.html: 4" + kHarshReport}},
    {"normal to standard output",
     {{"a.html", kPage}},
     {"--normal", "a.html"},
     "",
     0,
     kPageNormal,
     {},
     {"a.html: 3" + kHarshReport}},
    {"reports stay out of standard output with -q",
     {{"a.html", kPage}},
     {"-q", "--harsh", "a.html"},
     "",
     0,
     kPageHarsh,
     {},
     {}},
    {"-o",
     {{"a.html", kPage}},
     {"--harsh", "-o", "out.html", "a.html"},
     "",
     0,
     "",
     {{"out.html", kPageHarsh}, {"a.html", kPage}},
     {}},
    {"-o - is standard output",
     {{"a.html", kPage}},
     {"--harsh", "-o", "-", "a.html"},
     "",
     0,
     kPageHarsh,
     {},
     {}},
    {"standard input to standard output",
     {},
     {"--normal", "-"},
     kPage,
     0,
     kPageNormal,
     {},
     {"-: 3" + kHarshReport}},
    {"standard input to -o",
     {},
     {"--harsh", "-", "--output=o.txt"},
     kPage,
     0,
     "",
     {{"o.txt", kPageHarsh}},
     {}},
    {"--output-dir: files by their names, folders kept as they are",
     {{"a.html", kPage}, {"site/b.html", kPage}, {"site/sub/c.htm", kPage}},
     {"--harsh", "-r", "--output-dir", "out", "a.html", "site"},
     "",
     0,
     "",
     {{"out/a.html", kPageHarsh},
      {"out/b.html", kPageHarsh},
      {"out/sub/c.htm", kPageHarsh},
      {"site/b.html", kPage}},
     {"a.html: 4" + kHarshReport, "site/b.html: 4" + kHarshReport,
      "site/sub/c.htm: 4" + kHarshReport}},
    {"an output folder inside the tree is no input",
     {{"site/a.html", kPage}, {"site/out/a.html", "an older result"}},
     {"--harsh", "-r", "-d", "site/out", "site"},
     "",
     0,
     "",
     {{"site/out/a.html", kPageHarsh}, {"site/out/out", std::nullopt}},
     {}},
    {"-r takes only the extensions of --ext, in any case",
     {{"site/a.html", kPage}, {"site/b.CSS", kPage}, {"site/sub/c.htm", kPage}},
     {"--harsh", "-r", "--ext=css,.HTM", "-d", "out", "site"},
     "",
     0,
     "",
     {{"out/a.html", std::nullopt}, {"out/b.CSS", kPageHarsh}, {"out/sub/c.htm", kPageHarsh}},
     {}},
    {"a file named directly is taken whatever its extension",
     {{"notes.md", kPage}},
     {"--harsh", "-d", "out", "notes.md"},
     "",
     0,
     "",
     {{"out/notes.md", kPageHarsh}},
     {}},
    {"-i writes the loaded text as the backup",
     {{"a.html", kPage}},
     {"--harsh", "-i", "a.html"},
     "",
     0,
     "",
     {{"a.html", kPageHarsh}, {"a.html.BackUP", "a  b   c\r\n"}},
     {"a.html: 4" + kHarshReport}},
    {"-i --no-backup",
     {{"a.html", kPage}},
     {"--normal", "-i", "--no-backup", "a.html"},
     "",
     0,
     "",
     {{"a.html", kPageNormal}, {"a.html.BackUP", std::nullopt}},
     {}},
    {"-i leaves a file that would not change alone, without a backup",
     {{"a.html", "a b\r\n"}},
     {"--harsh", "-i", "a.html"},
     "",
     0,
     "",
     {{"a.html", "a b\r\n"}, {"a.html.BackUP", std::nullopt}},
     {"a.html: このファイルはSlimoraの限度にきています！"}},
    {"-i replaces a file whose slimming only normalises its line breaks",
     {{"a.html", "a\nb\n"}},
     {"--harsh", "-i", "a.html"},
     "",
     0,
     "",
     {{"a.html", "a\r\nb\r\n"}, {"a.html.BackUP", "a\r\nb\r\n"}},
     {"a.html: このファイルはSlimoraの限度にきています！"}},
    {"--keep-line-breaks",
     {{"a.html", kPage}},
     {"--harsh", "--keep-line-breaks", "a.html"},
     "",
     0,
     "ab c\n",
     {},
     {"a.html: 4" + kHarshReport}},
    {"--keep-html-spaces keeps what a pre, a tag and a script hold",
     {{"a.html", "<pre>a  b</pre>  <a title=\"x  y\">  <script>s=\"  \"</script>  c\n"}},
     {"--harsh", "--keep-html-spaces", "a.html"},
     "",
     0,
     "<pre>a  b</pre><a title=\"x  y\"><script>s=\"  \"</script>c\r\n",
     {},
     {"a.html: 6" + kHarshReport}},
    {"--keep-line-breaks: the backup holds the bytes as read",
     {{"a.html", "a  b\r\nc\n"}},
     {"--harsh", "--keep-line-breaks", "-i", "a.html"},
     "",
     0,
     "",
     {{"a.html", "ab\r\nc\n"}, {"a.html.BackUP", "a  b\r\nc\n"}},
     {}},
    {"auto reads undeclared bytes that are not UTF-8 as Shift_JIS",
     {{"m.txt", kMixed}},
     {"--harsh", "m.txt"},
     "",
     0,
     kMixedShiftJis,
     {},
     {}},
    {"--encoding shift_jis",
     {{"m.txt", kMixed}},
     {"--harsh", "--encoding=shift_jis", "m.txt"},
     "",
     0,
     kMixedShiftJis,
     {},
     {}},
    {"--encoding utf-8",
     {{"m.txt", kMixed}},
     {"--harsh", "--encoding", "utf-8", "m.txt"},
     "",
     0,
     kMixedUtf8,
     {},
     {}},
    {"--encoding euc-jp",
     {{"m.txt", kMixed}},
     {"--harsh", "--encoding=euc-jp", "m.txt"},
     "",
     0,
     kMixedEucJp,
     {},
     {}},
    {"auto detects UTF-8",
     {{"u.html", kUtf8Page}},
     {"--harsh", "u.html"},
     "",
     0,
     kUtf8PageHarsh,
     {},
     {}},
    {"the same page read as Shift_JIS",
     {{"u.html", kUtf8Page}},
     {"--harsh", "--encoding=sjis", "u.html"},
     "",
     0,
     kUtf8Page,
     {},
     {}},
    {"auto follows a declaration",
     {{"e.html", "<meta charset=euc-jp>" + kMixed}},
     {"--harsh", "e.html"},
     "",
     0,
     "<meta charset=euc-jp>" + kMixedEucJp,
     {},
     {}},
    {"a file with a NUL is refused and nothing is written",
     {{"n.html", "a  \0b"s}},
     {"--harsh", "-d", "out", "n.html"},
     "",
     1,
     "",
     {{"out/n.html", std::nullopt}},
     {Failed("ファイル n.html にはNULバイトが含まれています")}},
    {"a NUL on standard input",
     {},
     {"--harsh", "-"},
     "a\0b"s,
     1,
     "",
     {},
     {Failed("ファイル - にはNULバイトが含まれています")}},
    {"UTF-16 is slimmed on its units, with its NUL bytes; a U+0000 unit is refused",
     {{"le.html", "\xFF\xFE"s + testing::Utf16Of("a  b\n", false)},
      {"be.html", testing::Utf16Of("<p>0123456789abc   d\r", true)},
      {"z.html", "\xFF\xFE" + testing::Utf16Of("a", false) + "\0\0"s}},
     {"--harsh", "-d", "out", "le.html", "be.html", "z.html"},
     "",
     1,
     "",
     {{"out/le.html", "\xFF\xFE"s + testing::Utf16Of("ab\r\n", false)},
      {"out/be.html", testing::Utf16Of("<p>0123456789abc d\r\n", true)},
      {"out/z.html", std::nullopt}},
     {Failed("ファイル z.html にはU+0000の文字が含まれています")}},
    {"a U+0000 unit on standard input, and one given by --encoding",
     {{"a.txt", "a\0\0\0"s}},
     {"--harsh", "--encoding", "utf-16be", "-d", "out", "a.txt", "-"},
     "\xFE\xFF\0a\0\0"s,
     1,
     "",
     {},
     {Failed("ファイル a.txt にはU+0000の文字が含まれています"),
      Failed("ファイル - にはU+0000の文字が含まれています")}},
    {"--detect names UTF-16 by its byte-order mark or by its NUL bytes",
     {{"le.txt", "\xFF\xFE\x42\x30\0\0\x82"s},
      {"be.txt", testing::Utf16Of("0123456789abcdef", true)},
      {"short.txt", testing::Utf16Of("abc", false)}},
     {"--detect", "le.txt", "be.txt", "short.txt"},
     "",
     0,
     "le.txt: UTF-16LE\nbe.txt: UTF-16BE\nshort.txt: Shift_JIS\n",
     {},
     {}},
    {"ISO-2022-JP is slimmed and normalised in the modes its escape sequences choose",
     {{"j.html", kIso2022JpPage}},
     {"--harsh", "j.html"},
     "",
     0,
     kIso2022JpPageHarsh,
     {},
     {}},
    {"--detect names ISO-2022-JP by an escape sequence into another set, or by a declaration",
     {{"j.html", kIso2022JpPage},
      {"d.html", "<meta charset=\"iso-2022-jp\"><p>a</p>"},
      {"b.html", "a\x1B(Bb"}},
     {"--detect", "j.html", "d.html", "b.html"},
     "",
     0,
     "j.html: ISO-2022-JP\nd.html: ISO-2022-JP\nb.html: Shift_JIS\n",
     {},
     {}},
    {"a missing file among good ones: the others are done",
     {{"a.html", kPage}, {"c.html", kPage}},
     {"--harsh", "-d", "out", "a.html", "missing.html", "c.html"},
     "",
     1,
     "",
     {{"out/a.html", kPageHarsh}, {"out/c.html", kPageHarsh}, {"out/missing.html", std::nullopt}},
     {Failed("ファイル missing.html は開けません", ENOENT), "a.html: 4" + kHarshReport,
      "c.html: 4" + kHarshReport}},
    {"a write that fails is reported and the others go on",
     {{"a.html", kPage}, {"c.html", kPage}, {"out/a.html/x", ""}},
     {"--harsh", "-d", "out", "a.html", "c.html"},
     "",
     1,
     "",
     {{"out/c.html", kPageHarsh}},
     {Failed("ファイル out/a.html を作成できません", EISDIR)}},
    {"control bytes and backslashes in names show escaped, other bytes as they are",
     {{"a\nb\\c.html", kPage},
      {"x\t.html", kPage},
      {"out/x\t.html/x", ""},
      {"\x82\xA0.html", kPage}},
     {"--harsh", "-d", "out", "a\nb\\c.html", "gone\x7F.html", "x\t.html", "\x82\xA0.html"},
     "",
     1,
     "",
     {{"out/a\nb\\c.html", kPageHarsh}, {"out/\x82\xA0.html", kPageHarsh}},
     {"a\\x0Ab\\x5Cc.html: 4" + kHarshReport,
      Failed("ファイル gone\\x7F.html は開けません", ENOENT),
      Failed("ファイル out/x\\x09.html を作成できません", EISDIR),
      "\x82\xA0.html: 4" + kHarshReport}},
    {"clashing outputs: nothing is written",
     {{"x/a.html", kPage}, {"y/a.html", kPage}},
     {"--harsh", "-d", "out", "x/a.html", "y/a.html"},
     "",
     2,
     "",
     {{"out", std::nullopt}},
     {"slimora-cli: x/a.html と y/a.html が同じファイル out/a.html に書き込みます"}},
    {"the same file twice in place",
     {{"a.html", kPage}},
     {"--harsh", "-i", "a.html", "./a.html"},
     "",
     2,
     "",
     {{"a.html", kPage}, {"a.html.BackUP", std::nullopt}},
     {}},
    {"a backup that would overwrite another input",
     {{"a.html", kPage}, {"a.html.BackUP", "b"}},
     {"--harsh", "-i", "a.html", "a.html.BackUP"},
     "",
     2,
     "",
     {{"a.html", kPage}, {"a.html.BackUP", "b"}},
     {}},
    {"an output folder that would overwrite the inputs",
     {{"a.html", kPage}},
     {"--harsh", "-d", ".", "a.html"},
     "",
     2,
     "",
     {{"a.html", kPage}},
     {}},
    {"an output named through .. over an input, which need not be there",
     {{"x/keep.txt", ""}},
     {"--harsh", "-d", "x/..//.", "gone.html"},
     "",
     2,
     "",
     {{"gone.html", std::nullopt}},
     {"slimora-cli: gone.html の書き込み先 x/..//./gone.html は入力のファイル gone.html です"}},
    {"two standard inputs", {}, {"--harsh", "-", "-", "-d", "out"}, "", 2, "", {}, {}},
    {"several inputs without a destination",
     {{"a.html", kPage}, {"b.html", kPage}},
     {"--harsh", "a.html", "b.html"},
     "",
     2,
     "",
     {},
     {"slimora-cli: 複数のファイルには --output-dir か -i を指定してください"}},
    {"a folder without -r",
     {{"site/a.html", kPage}},
     {"--harsh", "-d", "out", "site"},
     "",
     2,
     "",
     {{"out", std::nullopt}},
     {}},
    {"a folder to standard output",
     {{"site/a.html", kPage}},
     {"--harsh", "-r", "site"},
     "",
     2,
     "",
     {},
     {}},
    {"unknown long option",
     {{"a.html", kPage}},
     {"--harsh", "--frobnicate", "a.html"},
     "",
     2,
     "",
     {},
     {"slimora-cli: 不明なオプションです: --frobnicate"}},
    {"unknown short option",
     {{"a.html", kPage}},
     {"--harsh", "-Z", "a.html"},
     "",
     2,
     "",
     {},
     {"slimora-cli: 不明なオプションです: -Z"}},
    {"no strength",
     {{"a.html", kPage}},
     {"a.html"},
     "",
     2,
     "",
     {},
     {"slimora-cli: --harsh か --normal のどちらかを指定してください"}},
    {"both strengths",
     {{"a.html", kPage}},
     {"--harsh", "--normal", "a.html"},
     "",
     2,
     "",
     {},
     {"slimora-cli: --harsh と --normal は一緒に使えません"}},
    {"the same strength twice is no conflict",
     {{"a.html", kPage}},
     {"--normal", "--normal", "a.html"},
     "",
     0,
     kPageNormal,
     {},
     {}},
    {"a long option given a value it takes none of",
     {{"a.html", kPage}},
     {"--harsh=1", "a.html"},
     "",
     2,
     "",
     {},
     {"slimora-cli: オプション --harsh は値をとりません"}},
    {"an abbreviated long option with a value, named as written",
     {{"a.html", kPage}},
     {"--harsh", "--in=yes", "a.html"},
     "",
     2,
     "",
     {{"a.html", kPage}},
     {"slimora-cli: オプション --in は値をとりません"}},
    {"an unknown long option with a value, named without it",
     {{"a.html", kPage}},
     {"--harsh", "--frobnicate=3", "a.html"},
     "",
     2,
     "",
     {},
     {"slimora-cli: 不明なオプションです: --frobnicate"}},
    {"a long option without its value",
     {{"a.html", kPage}},
     {"--harsh", "a.html", "--jobs"},
     "",
     2,
     "",
     {},
     {"slimora-cli: オプション --jobs には値が必要です"}},
    {"a short option without its value, in a cluster",
     {{"a.html", kPage}},
     {"--harsh", "a.html", "-qj"},
     "",
     2,
     "",
     {},
     {"slimora-cli: オプション -j には値が必要です"}},
    {"an unknown short option inside a cluster, after a long option",
     {{"a.html", kPage}},
     {"--harsh", "-Zq", "a.html"},
     "",
     2,
     "",
     {},
     {"slimora-cli: 不明なオプションです: -Z"}},
    {"an unknown encoding",
     {{"a.html", kPage}},
     {"--harsh", "--encoding=latin1", "a.html"},
     "",
     2,
     "",
     {},
     {}},
    {"-j 0", {{"a.html", kPage}}, {"--harsh", "-j", "0", "a.html"}, "", 2, "", {}, {}},
    {"-o and -i together",
     {{"a.html", kPage}},
     {"--harsh", "-i", "-o", "x", "a.html"},
     "",
     2,
     "",
     {{"x", std::nullopt}},
     {}},
    {"no input", {}, {"--harsh"}, "", 2, "", {}, {}},
    {"--version", {}, {"--version"}, "", 0, "slimora-cli 1.0.0.0\n", {}, {}},
    {"--detect names each file's encoding and slims nothing, without a strength",
     {{"e.html", kKanaEucJp},
      {"a\nb.html", "abc  \n"},
      {"site/s.htm", kKanaShiftJis},
      {"site/u.txt", kUtf8Page},
      {"nul.txt", kUtf8Page + std::string(1, '\0') + "\x82"}},
     {"--detect", "-r", "e.html", "a\nb.html", "site", "nul.txt", "-"},
     kKanaEucJp,
     0,
     "e.html: EUC-JP\na\\x0Ab.html: Shift_JIS\nsite/s.htm: Shift_JIS\nsite/u.txt: UTF-8\n"
     "nul.txt: UTF-8\n-: EUC-JP\n",
     {{"e.html", kKanaEucJp}, {"a\nb.html", "abc  \n"}, {"e.html.BackUP", std::nullopt}},
     {}},
    {"--detect goes on after a file it cannot read",
     {{"e.html", kKanaEucJp}},
     {"--detect", "missing.html", "e.html"},
     "",
     1,
     "e.html: EUC-JP\n",
     {},
     {Failed("ファイル missing.html は開けません", ENOENT)}},
    {"--detect with -o",
     {{"e.html", kKanaEucJp}},
     {"--detect", "-o", "x", "e.html"},
     "",
     2,
     "",
     {{"x", std::nullopt}},
     {"slimora-cli: --detect はファイルを書きません: -o、--output-dir、-i とは使えません"}},
    {"--detect with -d",
     {{"e.html", kKanaEucJp}},
     {"--detect", "-d", "out", "e.html"},
     "",
     2,
     "",
     {{"out", std::nullopt}},
     {}},
    {"--detect with -i",
     {{"e.html", kKanaEucJp}},
     {"--detect", "-i", "e.html"},
     "",
     2,
     "",
     {{"e.html.BackUP", std::nullopt}},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Table, CliTableTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

struct LanguageCase {
  const char* why;
  std::vector<std::string> environment;  // on top of RunCli's Japanese locale
  bool japanese;
};

void PrintTo(const LanguageCase& row, std::ostream* out) { *out << row.why; }

class CliLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

// Everything the program says, in the language of its locale: Japanese
// (the window's texts) in a Japanese one, English in any other, and as
// gettext picks a language (LANGUAGE before the locale, except in C).
TEST_P(CliLanguageTest, SpeaksTheLocalesLanguage) {
  const LanguageCase& row = GetParam();
  TempFolder folder;
  WriteFile(folder / "a.html", kPage);
  WriteFile(folder / "b.html", "a b\n");
  const CliResult run = RunCli(folder.path(), {"--harsh", "-d", "out", "a.html", "b.html", "gone"},
                               "", row.environment);
  EXPECT_EQ(run.exitCode, 1);
  const CliResult usage = RunCli(folder.path(), {"--harsh", "-Z", "a.html"}, "", row.environment);
  EXPECT_EQ(usage.exitCode, 2);
  const CliResult help = RunCli(folder.path(), {"--help"}, "", row.environment);
  EXPECT_EQ(help.exitCode, 0);
  using Said = std::vector<std::pair<const std::string*, std::string>>;  // where, what
  const Said said =
      row.japanese
          ? Said{{&run.err, "a.html: 4Byteの減量に成功しました。\n"},
                 {&run.err, "b.html: このファイルはSlimoraの限度にきています！\n"},
                 {&run.err, "slimora-cli: ファイル gone は開けません ("},
                 {&run.err, "合計: 2ファイル、15Byte → 11Byte、失敗 1ファイル、"},
                 {&usage.err,
                  "slimora-cli: 不明なオプションです: -Z\n詳しくは slimora-cli --help "
                  "を見てください。\n"},
                 {&help.out, "使い方: slimora-cli (--harsh | --normal) [オプション] ファイル...\n"}}
          : Said{{&run.err, "a.html: slimmed by 4 bytes.\n"},
                 {&run.err, "b.html: as slim as Slimora makes it!\n"},
                 {&run.err, "slimora-cli: cannot open file gone (No such file or directory)\n"},
                 {&run.err, "Total: 2 files, 15 -> 11 bytes, 1 failed, "},
                 {&usage.err,
                  "slimora-cli: unknown option: -Z\nTry 'slimora-cli --help' for more "
                  "information.\n"},
                 {&help.out, "Usage: slimora-cli (--harsh | --normal) [OPTION]... FILE...\n"}};
  for (const auto& [stream, text] : said) {
    EXPECT_NE(stream->find(text), std::string::npos) << "expected \"" << text << "\" in:\n"
                                                     << *stream;
  }
  // Nothing of the other language, in any text of the program's.
  for (const std::string* stream : {&run.err, &usage.err, &help.out}) {
    const bool anyJapanese = stream->find("\xE3") != std::string::npos;
    EXPECT_EQ(anyJapanese, row.japanese) << *stream;
  }
}

const LanguageCase kLanguageCases[] = {
    {"ja_JP.UTF-8", {}, true},
    {"LANG alone", {"LC_ALL", "LANG=ja_JP.UTF-8"}, true},
    {"LC_MESSAGES under an English LANG",
     {"LC_ALL", "LANG=C.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"},
     true},
    {"LANGUAGE before a Japanese locale", {"LANGUAGE=en"}, false},
    {"C", {"LC_ALL=C"}, false},
    {"C.UTF-8", {"LC_ALL=C.UTF-8"}, false},
    {"POSIX", {"LC_ALL=POSIX"}, false},
    {"en_US.UTF-8", {"LC_ALL=en_US.UTF-8"}, false},
    {"no locale at all", {"LC_ALL", "LANG", "LC_MESSAGES"}, false},
    {"LANGUAGE counts for nothing in the C locale", {"LC_ALL=C", "LANGUAGE=ja"}, false},
};

INSTANTIATE_TEST_SUITE_P(Table, CliLanguageTest, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

struct FailureLineCase {
  const char* why;
  std::map<std::string, std::string> files;  // made before the run
  std::map<std::string, mode_t> modes;       // set after
  std::vector<std::string> args;
  bool unprivileged;  // run as nobody when the tests run as root
  int exitCode;
  std::string english;   // the text, after the program's name
  std::string japanese;  // the same in the window's words
  int reason;            // 0: no system reason
};

void PrintTo(const FailureLineCase& row, std::ostream* out) { *out << row.why; }

class CliFailureLineTest : public ::testing::TestWithParam<FailureLineCase> {};

// Failure lines as command-line programs give them: the program's name,
// the text, and the system's reason in the locale's language where a system
// call failed or the program refused as the system would.
TEST_P(CliFailureLineTest, NameTextAndReason) {
  const FailureLineCase& row = GetParam();
  TempFolder folder;
  for (const auto& [name, bytes] : row.files) {
    std::filesystem::create_directories(std::filesystem::path(folder / name).parent_path());
    WriteFile(folder / name, bytes);
  }
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
  for (const auto& [name, mode] : row.modes) ASSERT_EQ(::chmod((folder / name).c_str(), mode), 0);
  auto drop = [&] {
    return !row.unprivileged || ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
  };
  for (const auto& [locale, text] :
       {std::pair<const char*, std::string>("C.UTF-8", row.english),
        std::pair<const char*, std::string>("ja_JP.UTF-8", row.japanese)}) {
    SCOPED_TRACE(locale);
    const CliResult result =
        RunCli(folder.path(), row.args, "", {"LC_ALL=" + std::string(locale)}, 0, drop);
    EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
    std::string line = "slimora-cli: " + text;
    if (row.reason != 0) line += " (" + ReasonIn(locale, row.reason) + ")";
    EXPECT_EQ(result.err.substr(0, line.size() + 1), line + "\n") << result.err;
  }
}

const FailureLineCase kFailureLineCases[] = {
    {"a missing file",
     {},
     {},
     {"--harsh", "missing.html"},
     false,
     1,
     "cannot open file missing.html",
     EFOpenError("missing.html").Message(),
     ENOENT},
    {"a folder given with -o",
     {{"a.html", kPage}, {"folder/x", ""}},
     {},
     {"--harsh", "-o", "folder", "a.html"},
     false,
     1,
     "a.html: cannot create file folder",
     "a.html: " + EFCreateError("folder").Message(),
     EISDIR},
    {"a named pipe: the program's own rule, no system reason",
     {},
     {},
     {"--harsh", "pipe"},
     false,
     1,
     "cannot open file pipe",
     EFOpenError("pipe").Message(),
     0},
    {"a read-only file in place, as a user without privileges",
     {{"a.html", kPage}},
     {{"a.html", 0444}},
     {"--harsh", "-i", "a.html"},
     true,
     1,
     "cannot create file a.html",
     EFCreateError("a.html").Message(),
     EACCES},
    {"a folder that cannot be read while walking",
     {{"site/sub/a.html", kPage}},
     {{"site/sub", 0}},
     {"--harsh", "-r", "-i", "site"},
     true,
     1,
     "cannot open file site/sub",
     EFOpenError("site/sub").Message(),
     EACCES},
    {"a file with a NUL: the program's own rule, no system reason",
     {{"n.html", "a\0b"s}},
     {},
     {"--harsh", "n.html"},
     false,
     1,
     "file n.html contains a NUL byte",
     ENulByteError("n.html").Message(),
     0},
    {"a usage error",
     {{"a.html", kPage}},
     {},
     {"--harsh", "--frobnicate", "a.html"},
     false,
     2,
     "unknown option: --frobnicate",
     "不明なオプションです: --frobnicate",
     0},
    {"inputs that would write one file",
     {{"x/a.html", kPage}, {"y/a.html", kPage}},
     {},
     {"--harsh", "-d", "out", "x/a.html", "y/a.html"},
     false,
     2,
     "x/a.html and y/a.html would both write the file out/a.html",
     "x/a.html と y/a.html が同じファイル out/a.html に書き込みます",
     0},
};

INSTANTIATE_TEST_SUITE_P(Table, CliFailureLineTest, ::testing::ValuesIn(kFailureLineCases),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

// The reasons above are the system's own texts; in Japanese they must be
// Japanese, or the rows would compare English with English.
TEST(CliFailureLineTest, TheSystemsReasonsAreTranslated) {
  EXPECT_NE(ReasonIn("ja_JP.UTF-8", ENOENT), ReasonIn("C.UTF-8", ENOENT))
      << "the ja_JP.UTF-8 locale or libc-l10n is missing (scripts/install-deps)";
}

TEST(CliTest, HelpNamesEveryOption) {
  TempFolder folder;
  const CliResult result = RunCli(folder.path(), {"--help"});
  EXPECT_EQ(result.exitCode, 0);
  for (const char* option :
       {"--harsh", "--normal", "--output", "--output-dir", "--in-place", "--no-backup",
        "--recursive", "--ext", "--encoding", "--keep-line-breaks", "--keep-html-spaces", "--jobs",
        "--fsync", "--quiet", "--version"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

TEST(CliTest, TotalsAfterTheFiles) {
  TempFolder folder;
  WriteFile(folder / "a.html", kPage);
  WriteFile(folder / "b.html", kPage);
  const CliResult result = RunCli(folder.path(), {"--harsh", "-d", "out", "a.html", "b.html"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.err.find("合計: 2ファイル、20Byte → 12Byte、"), std::string::npos) << result.err;
}

TEST(CliTest, InPlaceKeepsALinkAndItsTargetsPermissions) {
  TempFolder folder;
  WriteFile(folder / "real.html", kPage);
  ::chmod((folder / "real.html").c_str(), 0640);
  std::filesystem::create_symlink("real.html", folder / "link.html");
  const CliResult result = RunCli(folder.path(), {"--harsh", "-i", "link.html"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.html"));
  EXPECT_EQ(ReadFile(folder / "real.html"), kPageHarsh);
  EXPECT_EQ(testing::ModeOf(folder / "real.html") & 07777, 0640u);
  EXPECT_EQ(ReadFile(folder / "link.html.BackUP"), "a  b   c\r\n");
  // Nothing of the replacement is left behind.
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"real.html", "link.html", "link.html.BackUP"}));
}

// -i makes the file's replacement before the backup: a file that cannot be
// replaced fails with the old backup as it was. The backup is the user's
// own, with no more rights than the file, and a planted one is not replaced.
TEST(CliTest, InPlaceBackupsAreMadeOnlyForFilesThatCanBeReplaced) {
  TempFolder folder;
  WriteFile(folder / "private.html", kPage);
  ::chmod((folder / "private.html").c_str(), 0600);
  WriteFile(folder / "private.html.BackUP", "old backup");
  ::chmod((folder / "private.html.BackUP").c_str(), 0644);
  const CliResult replaced = RunCli(folder.path(), {"--harsh", "-i", "private.html"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(ReadFile(folder / "private.html"), kPageHarsh);
  EXPECT_EQ(ReadFile(folder / "private.html.BackUP"), "a  b   c\r\n");
  EXPECT_EQ(testing::ModeOf(folder / "private.html.BackUP") & 07777, 0600u);

  WriteFile(folder / "read-only.html", kPage);
  ::chmod((folder / "read-only.html").c_str(), 0444);
  WriteFile(folder / "locked.html", kPage);
  const testing::ForeignLock lock(folder / "locked.html", F_RDLCK);
  ASSERT_TRUE(lock.locked());
  for (const auto& [name, reason] : {std::pair<std::string, int>("read-only.html", EACCES),
                                     std::pair<std::string, int>("locked.html", EAGAIN)}) {
    SCOPED_TRACE(name);
    WriteFile(folder / (name + ".BackUP"), "old backup");
    const CliResult refused = RunCli(folder.path(), {"--harsh", "-i", name});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(Failed("ファイル " + name + " を作成できません", reason) + "\n"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(folder / name), kPage);
    EXPECT_EQ(ReadFile(folder / (name + ".BackUP")), "old backup");
  }

  if (::geteuid() != 0) return;  // another user's file needs root
  ::chmod(folder.path().c_str(), 01777);
  WriteFile(folder / "planted.html", kPage);
  ::chmod((folder / "planted.html").c_str(), 0600);
  WriteFile(folder / "planted.html.BackUP", "");
  ::chmod((folder / "planted.html.BackUP").c_str(), 0666);
  ASSERT_EQ(::chown((folder / "planted.html.BackUP").c_str(), 65534, 65534), 0);
  const CliResult planted = RunCli(folder.path(), {"--harsh", "-i", "planted.html"});
  EXPECT_EQ(planted.exitCode, 1);
  EXPECT_NE(
      planted.err.find(Failed("ファイル planted.html.BackUP を作成できません", EACCES) + "\n"),
      std::string::npos)
      << planted.err;
  EXPECT_EQ(ReadFile(folder / "planted.html"), kPage);
  EXPECT_EQ(ReadFile(folder / "planted.html.BackUP"), "");
  EXPECT_EQ(folder.Names(),
            (std::set<std::string>{"locked.html", "locked.html.BackUP", "planted.html",
                                   "planted.html.BackUP", "private.html", "private.html.BackUP",
                                   "read-only.html", "read-only.html.BackUP"}));
}

// In a folder the user may not write (mode 555), the user's own files are
// written in place: -i without a backup and -o over an existing file work,
// keeping the inode; -i with its backup fails for want of the backup and
// leaves the file; an output in pieces found to hold a NUL writes nothing.
TEST(CliTest, AFolderThatTakesNoNewFileHasItsFilesWrittenInPlace) {
  TempFolder folder;
  const std::string closed = folder / "closed";
  ::mkdir(closed.c_str(), 0755);
  std::string page;
  while (page.size() < 4000) page += "<p>\x82\xA0  x</p>\n";  // 13 bytes a line
  std::string slimmedPage;
  for (std::size_t line = 0; line < page.size() / 13; ++line) slimmedPage += "<p>\x82\xA0x</p>\r\n";
  const std::map<std::string, std::string> files = {
      {"a.html", kPage},          {"b.html", kPage},  {"input.html", kPage},
      {"existing.html", "older"}, {"big.html", page}, {"nul.html", page + '\0' + page},
      {"big-out.html", "older"},
  };
  for (const auto& [name, bytes] : files) {
    WriteFile(closed + "/" + name, bytes);
    if (::geteuid() == 0) ::chown((closed + "/" + name).c_str(), 65534, 65534);
  }
  ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
  auto inode = [&](const std::string& name) {
    struct stat info {};
    ::stat((closed + "/" + name).c_str(), &info);
    return info.st_ino;
  };
  const ino_t aInode = inode("a.html");
  const ino_t existingInode = inode("existing.html");
  const auto unprivileged = [] {
    return ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
  };
  const std::vector<std::string> pieces{"SLIMORA_CLI_PIECE=64"};
  auto run = [&](const std::vector<std::string>& args) {
    return RunCli(closed, args, "", pieces, 0, unprivileged);
  };

  const CliResult inPlace = run({"--harsh", "-i", "--no-backup", "a.html"});
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
  EXPECT_EQ(ReadFile(closed + "/a.html"), kPageHarsh);
  EXPECT_EQ(inode("a.html"), aInode);

  const CliResult withBackup = run({"--harsh", "-i", "b.html"});
  EXPECT_EQ(withBackup.exitCode, 1);
  EXPECT_NE(withBackup.err.find("slimora-cli: ファイル b.html.BackUP を作成できません ("),
            std::string::npos)
      << withBackup.err;
  EXPECT_EQ(ReadFile(closed + "/b.html"), kPage);

  const CliResult output = run({"--harsh", "-o", "existing.html", "input.html"});
  EXPECT_EQ(output.exitCode, 0) << output.err;
  EXPECT_EQ(ReadFile(closed + "/existing.html"), kPageHarsh);
  EXPECT_EQ(inode("existing.html"), existingInode);

  const CliResult nul = run({"--harsh", "-o", "big-out.html", "nul.html"});
  EXPECT_EQ(nul.exitCode, 1);
  EXPECT_NE(nul.err.find("slimora-cli: ファイル nul.html にはNULバイトが含まれています\n"),
            std::string::npos)
      << nul.err;
  EXPECT_EQ(ReadFile(closed + "/big-out.html"), "older");
  const CliResult big = run({"--harsh", "-o", "big-out.html", "big.html"});
  EXPECT_EQ(big.exitCode, 0) << big.err;
  EXPECT_EQ(ToHex(ReadFile(closed + "/big-out.html")), ToHex(slimmedPage));

  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name);
  EXPECT_EQ(TempFolder::NamesIn(closed), names);
}

// The folders that outputs go into are made one name at a time under the
// rule for links that file writes follow: another user's link planted in a
// sticky folder that everybody may write leads nowhere, so nothing is made
// where it points, and the files fail as their writes do. The user's own link
// there is followed, and nested new folders are made.
TEST(CliTest, OutputFoldersAreNotMadeThroughPlantedLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  TempFolder folder;
  WriteFile(folder / "a.html", kPage);
  std::filesystem::create_directories(folder / "elsewhere");
  std::filesystem::create_directories(folder / "shared");
  ::chmod((folder / "shared").c_str(), 01777);
  std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "shared/out");
  ASSERT_EQ(::lchown((folder / "shared/out").c_str(), 65534, 65534), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-d", "shared/out/site"},
        std::vector<std::string>{"-o", "shared/out/new/dir/x.html"}}) {
    SCOPED_TRACE(args[1]);
    std::vector<std::string> all = {"--harsh", args[0], args[1], "a.html"};
    const CliResult refused = RunCli(folder.path(), all);
    EXPECT_EQ(refused.exitCode, 1);
    const std::string output = args[0] == "-d" ? args[1] + "/a.html" : args[1];
    EXPECT_NE(refused.err.find("ファイル " + output + " を作成できません"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(std::filesystem::is_empty(folder / "elsewhere"));
  }

  std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "shared/mine");
  const CliResult own = RunCli(folder.path(), {"--harsh", "-d", "shared/mine/site", "a.html"});
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(ReadFile(folder / "elsewhere/site/a.html"), kPageHarsh);
  const CliResult nested =
      RunCli(folder.path(), {"--harsh", "-o", "shared/new/deeper/x.html", "a.html"});
  EXPECT_EQ(nested.exitCode, 0) << nested.err;
  EXPECT_EQ(ReadFile(folder / "shared/new/deeper/x.html"), kPageHarsh);
}

TEST(CliTest, WalkDoesNotFollowLinksToFolders) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "elsewhere");
  WriteFile(folder / "elsewhere/x.html", kPage);
  std::filesystem::create_directories(folder / "site");
  WriteFile(folder / "site/a.html", kPage);
  std::filesystem::create_directory_symlink("../elsewhere", folder / "site/linked");
  const CliResult result = RunCli(folder.path(), {"--harsh", "-r", "-d", "out", "site"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(folder / "out/a.html"));
  EXPECT_FALSE(std::filesystem::exists(folder / "out/linked"));
}

TEST(CliTest, AnOutputOverAFileOfTheSameNameReplacesIt) {
  TempFolder folder;
  WriteFile(folder / "a.html", kPage);
  std::filesystem::create_directories(folder / "out");
  WriteFile(folder / "out/a.html", "an older and longer result");
  ::chmod((folder / "out/a.html").c_str(), 0604);
  const CliResult result = RunCli(folder.path(), {"--harsh", "-d", "out", "a.html"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFile(folder / "out/a.html"), kPageHarsh);
  EXPECT_EQ(testing::ModeOf(folder / "out/a.html") & 07777, 0604u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"),
                          std::filesystem::directory_iterator()),
            1);
}

// A large file is read and written in pieces; what it holds must still be
// refused or written whole.
TEST(CliTest, LargeFilesInPieces) {
  TempFolder folder;
  std::string page;
  while (page.size() < 4000) page += "<p>\x82\xA0  x</p>\n";  // 13 bytes a line
  WriteFile(folder / "big.html", page);
  WriteFile(folder / "nul.html", page + std::string(1, '\0') + page);
  const std::vector<std::string> pieces{"SLIMORA_CLI_PIECE=64"};
  const CliResult result =
      RunCli(folder.path(), {"--harsh", "-d", "out", "big.html", "nul.html"}, "", pieces);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find(Failed("ファイル nul.html にはNULバイトが含まれています") + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"big.html", "nul.html", "out"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"),
                          std::filesystem::directory_iterator()),
            1);
  std::string expected;
  for (std::size_t line = 0; line < page.size() / 13; ++line) expected += "<p>\x82\xA0x</p>\r\n";
  EXPECT_EQ(ToHex(ReadFile(folder / "out/big.html")), ToHex(expected));
}

// The encoding of a large undeclared file is found on its first 64 KiB, as
// the window finds it, so the pieces come out as the whole file does: also
// where what follows would be read otherwise.
TEST(CliTest, LargeFilesInPiecesAreReadInTheEncodingOfTheirStart) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "site");
  // む, whose second byte is a Shift_JIS lead byte, before spaces and line breaks.
  std::string euc;
  while (euc.size() < 80000) euc += "\xA4\xB3\xA4\xE0  \xA5\xC6\xA4\xE0\n\xA4\xE0\r";
  std::string utf8;
  while (utf8.size() < 80000) utf8 += "\xE3\x81\x82  x\r\n";
  WriteFile(folder / "site/euc.html", euc);
  WriteFile(folder / "site/late.html", utf8 + "\x82  \x82\n");
  const CliResult pieces =
      RunCli(folder.path(), {"--harsh", "-d", "out", "-r", "site"}, "", {"SLIMORA_CLI_PIECE=4096"});
  ASSERT_EQ(pieces.exitCode, 0) << pieces.err;
  for (const std::string name : {"euc.html", "late.html"}) {
    const CliResult whole = RunCli(folder.path(), {"--harsh", "site/" + name});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_TRUE(ReadFile(folder / ("out/" + name)) == whole.out) << name;
  }
  std::string expected;
  while (expected.size() < 80000) expected += "\xA4\xB3\xA4\xE0\xA5\xC6\xA4\xE0\r\n\xA4\xE0\r\n";
  EXPECT_EQ(ToHex(ReadFile(folder / "out/euc.html").substr(0, 200)),
            ToHex(expected.substr(0, 200)));
}

// The report of a run without its time, which differs from run to run.
std::string WithoutTime(const std::string& err) { return err.substr(0, err.rfind("、")); }

// Large pages of every encoding: the lines of their start past the first
// 64 KiB, then markup, characters, runs of spaces and line breaks of every
// kind at random. Also pages that change only at their end, by the slimming
// or by the load, and one that no step changes.
std::map<std::string, std::string> LargePages() {
  struct Text {
    std::string name;
    std::string declaration;
    std::string line;
    std::vector<std::string> characters;
    std::optional<bool> bigEndian = std::nullopt;  // UTF-16 in that byte order
  };
  const Text texts[] = {
      {"sjis.html", "", "\x82\xA0  a\r\n", {"\x82\xA0", "\x83\x41", "\xB1", "\x82"}},
      {"euc.html", "<meta charset=euc-jp>", "\xA4\xA2  a\r\n", {"\xA4\xA2", "\x8E\xB1", "\xA4"}},
      {"utf8.html", "", "\xE3\x81\x82  a\r\n", {"\xE3\x81\x82", "\xE4\xA0\x81", "\xC3\xA9"}},
      {"le.html",
       "\xFF\xFE",
       "\x42\x30"s + testing::Utf16Of("  a\r\n", false),
       {"\x42\x30"s, "\x20\x20"s, "\x0D\x0A"s, "\x3D\xD8\x00\xDE"s},
       false},
      {"be.html",
       "\xFE\xFF",
       "\x30\x42"s + testing::Utf16Of("  a\r\n", true),
       {"\x30\x42"s, "\x20\x20"s, "\x0D\x0A"s},
       true},
      {"iso.html", "", "\x1B$BF|\x1B(B  a\r\n", {"\x1B$BF|\x1B(B", "\x1B(J", "\x1B(I1\x1B(B"}},
  };
  const std::string markup[] = {"<pre>  a   b\n  </pre>",
                                "<p  class=\"a  b\">  x   y</p>",
                                "<script>a  =   1;\r</script>",
                                " ",
                                "  ",
                                "   ",
                                "      ",
                                "\r",
                                "\n",
                                "\r\n",
                                "\n\r",
                                "x"};
  std::mt19937 random(25);
  std::map<std::string, std::string> pages;
  for (const Text& text : texts) {
    std::string bytes = text.declaration;
    while (bytes.size() <= kDetectLength) bytes += text.line;
    while (bytes.size() < kDetectLength + 8000) {
      const std::string& next = markup[std::uniform_int_distribution<std::size_t>(0, 11)(random)];
      bytes += text.bigEndian ? testing::Utf16Of(next, *text.bigEndian) : next;
      bytes += text.characters[std::uniform_int_distribution<std::size_t>(
          0, text.characters.size() - 1)(random)];
    }
    pages[text.name] = bytes;
  }
  std::string unchanged;
  while (unchanged.size() < kDetectLength + 8000) unchanged += "<p>\x82\xA0 x</p>\r\n";
  pages["unchanged.html"] = unchanged;
  pages["late.html"] = unchanged + "x  y\r\n";
  pages["late-lf.html"] = unchanged + "x\ny\r\n";
  return pages;
}

// A large file in pieces gives standard output, and -i the file and its
// backup, the bytes and the report that the file read whole gives: in every
// encoding and mode, for a file that changes only in its last piece (so that
// the pieces before it are read again for both outputs) and for one that no
// step changes, which keeps its bytes and gets no backup.
TEST(CliTest, LargeFilesInPiecesGiveStandardOutputAndInPlaceTheWholeFileBytes) {
  const std::map<std::string, std::string> pages = LargePages();
  std::vector<std::string> names;
  names.reserve(pages.size());
  for (const auto& [name, bytes] : pages) names.push_back(name);
  const std::vector<std::vector<std::string>> modes = {
      {"--harsh"},
      {"--normal"},
      {"--harsh", "--keep-html-spaces"},
      {"--normal", "--keep-html-spaces", "--keep-line-breaks"},
  };
  for (const std::vector<std::string>& mode : modes) {
    SCOPED_TRACE(mode.back());
    TempFolder folder;
    // -i on every page, read whole and then in pieces of two sizes.
    auto inPlace = [&](const std::string& into, const std::vector<std::string>& environment) {
      std::filesystem::create_directories(folder / into);
      for (const auto& [name, bytes] : pages) WriteFile(folder / (into + "/" + name), bytes);
      std::vector<std::string> args = mode;
      args.push_back("-i");
      args.insert(args.end(), names.begin(), names.end());
      return RunCli(folder / into, args, "", environment);
    };
    const CliResult whole = inPlace("whole", {});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "whole/unchanged.html.BackUP"));
    for (const std::string size : {"5", "4096"}) {
      SCOPED_TRACE("in pieces of " + size);
      const std::string into = "pieces" + size;
      const CliResult pieces = inPlace(into, {"SLIMORA_CLI_PIECE=" + size});
      ASSERT_EQ(pieces.exitCode, 0) << pieces.err;
      EXPECT_EQ(WithoutTime(pieces.err), WithoutTime(whole.err));
      EXPECT_EQ(TempFolder::NamesIn(folder / into), TempFolder::NamesIn(folder / "whole"));
      for (const std::string& name : names) {
        for (const std::string& file : {name, name + ".BackUP"}) {
          if (!std::filesystem::exists(folder / ("whole/" + file))) continue;
          EXPECT_TRUE(ReadFile(folder / (into + "/" + file)) ==
                      ReadFile(folder / ("whole/" + file)))
              << file;
        }
      }
      for (const auto& [name, bytes] : pages) {
        std::vector<std::string> args = mode;
        args.push_back(name);
        const CliResult out = RunCli(folder / into, args, "", {"SLIMORA_CLI_PIECE=" + size});
        const CliResult expected = RunCli(folder / into, args);
        ASSERT_EQ(out.exitCode, 0) << out.err;
        EXPECT_TRUE(out.out == expected.out) << name;
        EXPECT_EQ(WithoutTime(out.err), WithoutTime(expected.err));
      }
    }
  }
}

// Standard output appended to the large file it slims gets the result of the
// file as it was, not of what is appended meanwhile.
TEST(CliTest, StandardOutputAppendedToItsOwnLargeFile) {
  TempFolder folder;
  std::string page;
  while (page.size() < 100000) page += "<p>\x82\xA0  x</p>\n";
  WriteFile(folder / "page.html", page);
  const CliResult slimmed = RunCli(folder.path(), {"--harsh", "page.html"});
  const std::string name = folder / "page.html";
  const CliResult appended =
      RunCli(folder.path(), {"--harsh", "page.html"}, "", {"SLIMORA_CLI_PIECE=4096"}, 0, [&name] {
        const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND);
        return fd >= 0 && ::dup2(fd, 1) == 1;
      });
  EXPECT_EQ(appended.exitCode, 0) << appended.err;
  EXPECT_TRUE(ReadFile(folder / "page.html") == page + slimmed.out);
}

// A large file that fails in a later piece after earlier pieces went to
// standard output takes them back from an output file written at its end
// (`>`, `>>`), which is left as it was; one written inside (`1<>`) keeps
// what it held after that place, and with it the pieces.
TEST(CliTest, StandardOutputFileOfALargeFileThatFailsLaterIsLeftAsItWas) {
  TempFolder folder;
  std::string page;
  while (page.size() <= kDetectLength + 4000) page += "<p>\x82\xA0  x</p>\n";
  WriteFile(folder / "nul.html", page + '\0' + page);
  const std::string before = "earlier output\n";
  struct Case {
    const char* name;
    int flags;
    off_t at;
    bool keptAsItWas;
  };
  const Case cases[] = {
      {"truncated", O_WRONLY | O_TRUNC, 0, true},
      {"appended", O_WRONLY | O_APPEND, 0, true},
      {"at its end", O_WRONLY, static_cast<off_t>(before.size()), true},
      {"inside", O_RDWR, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = folder / "out.txt";
    WriteFile(out, before);
    const CliResult result =
        RunCli(folder.path(), {"--harsh", "nul.html"}, "", {"SLIMORA_CLI_PIECE=4096"}, 0, [&] {
          const int fd = ::open(out.c_str(), c.flags);
          return fd >= 0 && ::lseek(fd, c.at, SEEK_SET) == c.at && ::dup2(fd, 1) == 1;
        });
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("NUL"), std::string::npos) << result.err;
    const std::string written = ReadFile(out);
    if (c.keptAsItWas) {
      EXPECT_EQ(written, c.flags & O_TRUNC ? "" : before);
    } else {
      EXPECT_GT(written.size(), before.size());
      EXPECT_EQ(written.substr(0, 3), before.substr(0, 3));
    }
  }
}

// A large file that fails in a later piece, or whose outputs cannot be made
// or locked, fails in pieces as it fails read whole, with the same report,
// and leaves the file and its previous backup as they were and nothing else
// in the folder; a read-only file that would not change is left alone. To
// standard output, a NUL in a later piece fails the run as it does there.
TEST(CliTest, LargeFilesFailingInPiecesLeaveTheFileAndItsBackup) {
  std::string page;
  while (page.size() <= kDetectLength + 4000) page += "<p>\x82\xA0  x</p>\n";
  std::string unchanged;
  while (unchanged.size() <= kDetectLength + 4000) unchanged += "<p>\x82\xA0 x</p>\r\n";
  std::string utf16 = "\xFF\xFE";
  while (utf16.size() <= kDetectLength + 4000) utf16 += testing::Utf16Of("<p>  x</p>\n", false);
  struct Case {
    std::string name;
    std::string bytes;
    int exitCode;
  };
  const Case cases[] = {
      {"nul.html", page + '\0' + page, 1},
      {"nul-unit.html", utf16 + "\0\0"s + utf16, 1},
      {"read-only.html", page, 1},
      {"read-only-unchanged.html", unchanged, 0},
      {"read-locked.html", page, 1},
      {"write-locked.html", page, 1},
      {"read-locked-unchanged.html", unchanged, 0},
  };
  TempFolder folder;
  for (const Case& file : cases) {
    WriteFile(folder / file.name, file.bytes);
    WriteFile(folder / (file.name + ".BackUP"), "old backup");
  }
  ::chmod((folder / "read-only.html").c_str(), 0444);
  ::chmod((folder / "read-only-unchanged.html").c_str(), 0444);
  const testing::ForeignLock readLock(folder / "read-locked.html", F_RDLCK);
  const testing::ForeignLock writeLock(folder / "write-locked.html", F_WRLCK);
  const testing::ForeignLock unchangedLock(folder / "read-locked-unchanged.html", F_RDLCK);
  ASSERT_TRUE(readLock.locked() && writeLock.locked() && unchangedLock.locked());
  const std::set<std::string> names = folder.Names();
  const std::vector<std::string> pieces{"SLIMORA_CLI_PIECE=1000"};
  for (const Case& file : cases) {
    SCOPED_TRACE(file.name);
    const CliResult whole = RunCli(folder.path(), {"--harsh", "-i", file.name});
    const CliResult inPieces = RunCli(folder.path(), {"--harsh", "-i", file.name}, "", pieces);
    EXPECT_EQ(whole.exitCode, file.exitCode) << whole.err;
    EXPECT_EQ(inPieces.exitCode, file.exitCode) << inPieces.err;
    EXPECT_EQ(WithoutTime(inPieces.err), WithoutTime(whole.err));
    EXPECT_TRUE(ReadFile(folder / file.name) == file.bytes);
    EXPECT_EQ(ReadFile(folder / (file.name + ".BackUP")), "old backup");
    EXPECT_EQ(folder.Names(), names);
  }
  for (const std::string name : {"nul.html", "nul-unit.html"}) {
    const CliResult whole = RunCli(folder.path(), {"--harsh", name});
    const CliResult inPieces = RunCli(folder.path(), {"--harsh", name}, "", pieces);
    EXPECT_EQ(inPieces.exitCode, 1);
    EXPECT_EQ(inPieces.exitCode, whole.exitCode);
    EXPECT_EQ(WithoutTime(inPieces.err), WithoutTime(whole.err));
  }

  // A folder that takes no new file has its file written in place without a
  // backup, and fails for want of the backup with one.
  const std::string closed = folder / "closed";
  ::mkdir(closed.c_str(), 0755);
  for (const std::string name : {"a.html", "b.html", "c.html"}) {
    WriteFile(closed + "/" + name, page);
    if (::geteuid() == 0) ::chown((closed + "/" + name).c_str(), 65534, 65534);
  }
  ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
  const auto unprivileged = [] {
    return ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
  };
  const CliResult withBackup =
      RunCli(closed, {"--harsh", "-i", "a.html"}, "", pieces, 0, unprivileged);
  EXPECT_EQ(withBackup.exitCode, 1);
  EXPECT_NE(withBackup.err.find("slimora-cli: ファイル a.html.BackUP を作成できません ("),
            std::string::npos)
      << withBackup.err;
  EXPECT_TRUE(ReadFile(closed + "/a.html") == page);
  const CliResult whole =
      RunCli(closed, {"--harsh", "-i", "--no-backup", "b.html"}, "", {}, 0, unprivileged);
  const CliResult inPieces =
      RunCli(closed, {"--harsh", "-i", "--no-backup", "c.html"}, "", pieces, 0, unprivileged);
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(inPieces.exitCode, 0) << inPieces.err;
  EXPECT_TRUE(ReadFile(closed + "/c.html") == ReadFile(closed + "/b.html"));
  EXPECT_NE(ReadFile(closed + "/c.html"), page);
  EXPECT_EQ(TempFolder::NamesIn(closed), (std::set<std::string>{"a.html", "b.html", "c.html"}));
  ::chmod(closed.c_str(), 0755);
}

// Japanese text with no two ASCII bytes in a row but spaces and line breaks,
// in pieces of every small size, against the whole file slimmed to standard
// output. Each file begins with lines of its encoding past the first 64 KiB,
// which the first piece takes whole and on which its encoding is detected,
// so that what follows is cut by the encoding's cut rule: runs of spaces of
// every length, long ones going across cuts; CR, LF and CR LF at cuts; lead
// bytes before CR, LF and spaces; UTF-8 whose characters each end in a
// Shift_JIS lead byte, read as UTF-8 and as Shift_JIS. In UTF-16 of both
// byte orders, with and without a byte-order mark, the same runs and line
// breaks as units, between units whose bytes are spaces, CRs or LFs, and
// some files with an odd last byte. In ISO-2022-JP, the same between escape
// sequences, in every mode, and after stray ESCs.
TEST(CliPropertyTest, PiecesOfEverySizeGiveTheWholeFileBytes) {
  struct Text {
    std::string declaration;
    std::string line;  // of the lines up to the first 64 KiB, each ending where a text may start
    std::vector<std::string> characters;
    std::optional<bool> bigEndian = std::nullopt;  // UTF-16 in that byte order
  };
  const std::vector<std::string> between = {
      " ",  "  ", "   ",  "    ", "      ", "       ", std::string(13, ' '), std::string(25, ' '),
      "\r", "\n", "\r\n", "\r\r", "\n\n",   "\n\r"};
  const std::string sjisLine = "\x82\xA0  a\r\n", utf8Line = "\xE3\x81\x82  a\r\n";
  const std::string leLine = "\x42\x30"s + testing::Utf16Of("  a\r\n", false);
  const std::string beLine = "\x30\x42"s + testing::Utf16Of("  a\r\n", true);
  const std::string isoLine = "\x1B$BF|\x1B(B  a\r\n";
  const Text texts[] = {
      {"",
       sjisLine,
       {"\x82\xA0", "\x88\x9F", "\x83\x41", "\xB1", "\x81\x40", "\x82", "\x82\x82", "a"}},
      {"<meta charset=euc-jp>",
       "\xA4\xA2  a\r\n",
       {"\xA4\xA2", "\xB0\xA1", "\x8E\xB1", "\x8F\xB0\xA1", "\xA4", "\xA4\xA4\xA4", "a"}},
      {"",
       utf8Line,
       {"\xE3\x81\x82", "\xE4\xBA\x9C", "\xE4\xA0\x81", "\xC3\xA9", "\xF0\x9F\x98\x80"}},
      {"<meta charset=utf-8>", utf8Line, {"\xE3\x81\x82", "\xE4\xA0\x81", "\xE3\x80\x82", "\x82"}},
      // あ, U+200D, U+2020, U+0A0D, U+0D20, U+0D0A, 😀 and a lone surrogate, low byte first.
      {"\xFF\xFE"s,
       leLine,
       {"\x42\x30"s, "\x0D\x20"s, "\x20\x20"s, "\x0D\x0A"s, "\x20\x0D"s, "\x0A\x0D"s,
        "\x3D\xD8\x00\xDE"s, "\x00\xDC"s},
       false},
      {"\xFE\xFF"s,
       beLine,
       {"\x30\x42"s, "\x20\x0D"s, "\x20\x20"s, "\x0A\x0D"s, "\x0D\x20"s, "\x0D\x0A"s,
        "\xD8\x3D\xDE\x00"s, "\xDC\x00"s},
       true},
      {testing::Utf16Of("<html>0123456789", false),
       leLine,
       {"\x42\x30"s, "\x20\x20"s, "a\0"s},
       false},
      {testing::Utf16Of("<html>0123456789", true),
       beLine,
       {"\x30\x42"s, "\x0D\x0A"s, "\0a"s},
       true},
      // 日 and 語 in JIS X 0208, half-width katakana, Roman, stray ESCs and
      // the starts of escape sequences, undeclared and declared.
      {"",
       isoLine,
       {"\x1B$BF|", "\x1B$B8l\x1B(B", "\x1B(B", "\x1B(J", "\x1B(I1", "\x1B", "\x1B$", "\x1B(", "$B",
        "F|", "a"}},
      {"<meta charset=iso-2022-jp>",
       isoLine,
       {"\x1B$B", "F|", "\x1B(B", "\x1B(I", "1", "\x1B", "a"}},
  };
  // The declaration, then the lines past the first 64 KiB.
  auto start = [](const std::string& declaration, const std::string& line) {
    std::string bytes = declaration;
    while (bytes.size() <= kDetectLength) bytes += line;
    return bytes;
  };
  std::mt19937 random(20);
  TempFolder folder;
  std::filesystem::create_directories(folder / "site");
  std::vector<std::string> names;
  auto add = [&](const std::string& bytes) {
    names.push_back("t" + std::to_string(names.size()) + ".html");
    WriteFile(folder / ("site/" + names.back()), bytes);
  };
  for (const Text& text : texts) {
    for (int file = 0; file < 6; ++file) {
      std::string bytes = start(text.declaration, text.line);
      const std::size_t length =
          bytes.size() + std::uniform_int_distribution<std::size_t>(1200, 2400)(random);
      std::uniform_int_distribution<std::size_t> character(0, text.characters.size() - 1);
      std::uniform_int_distribution<std::size_t> gap(0, between.size() - 1);
      while (bytes.size() < length) {
        for (int run = std::uniform_int_distribution<int>(1, 6)(random); run > 0; --run) {
          bytes += text.characters[character(random)];
        }
        const std::string& next = between[gap(random)];
        bytes += text.bigEndian ? testing::Utf16Of(next, *text.bigEndian) : next;
      }
      if (text.bigEndian && file % 2 == 1) bytes += "\x20";  // an odd last byte
      add(bytes);
    }
  }
  // UTF-8 whose characters each end in one Shift_JIS lead byte, so that a
  // cut must choose; with a Shift_JIS pair after it, long runs of spaces and
  // a lead byte before a line break.
  std::string odd;
  while (odd.size() < 1500) odd += "\xE4\xA0\x81  \xE4\xA0\x81\xE4\xA0\x81\n";
  for (const std::string& line : {utf8Line, sjisLine}) {
    add(start("", line) + odd);
    add(start("", line) + odd + "\x82\n" + odd);
    add(start("", line) + std::string(1500, '\x80') + "  \x82\n  ");
    add(start("", line) + "\xE3\x81\x82" + std::string(1500, ' ') + "\x82\r\n" + odd);
  }

  for (const SlimmingStrength strength : {SlimmingStrength::Harsh, SlimmingStrength::Normal}) {
    for (const bool keep : {false, true}) {
      std::vector<std::string> args{strength == SlimmingStrength::Harsh ? "--harsh" : "--normal"};
      if (keep) args.push_back("--keep-line-breaks");
      std::map<std::string, std::string> whole;
      for (const std::string& name : names) {
        std::vector<std::string> one = args;
        one.push_back("site/" + name);
        const CliResult result = RunCli(folder.path(), one);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        whole[name] = result.out;
      }
      for (int size = 1; size <= 48; size += keep ? 5 : 1) {
        std::filesystem::remove_all(folder / "out");
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-r", "-d", "out", "site"});
        const CliResult result =
            RunCli(folder.path(), all, "", {"SLIMORA_CLI_PIECE=" + std::to_string(size)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        for (const std::string& name : names) {
          const std::string got = ReadFile(folder / ("out/" + name));
          const std::string& expected = whole[name];
          std::size_t at = 0;  // where they first differ
          while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
          EXPECT_TRUE(got == expected)
              << name << " " << args[0] << (keep ? " kept" : "") << " in pieces of " << size
              << ": from byte " << at << ", " << ToHex(got.substr(at, 24)) << " for "
              << ToHex(expected.substr(at, 24));
        }
      }
    }
  }
}

// ISO-2022-JP past the first 64 KiB, which the first piece takes whole, so
// that the pieces after it end where the cut rule lets them: in every mode,
// inside escape sequences and pairs, after stray ESCs, among spaces after an
// escape sequence and between CR and LF.
TEST(CliPropertyTest, LargeIso2022JpFilesInPiecesGiveTheWholeFileBytes) {
  const std::string characters[] = {"\x1B$BF|", "\x1B$B8l\x1B(B", "\x1B(B", "\x1B(J", "\x1B(I1",
                                    "\x1B",     "\x1B$",          "\x1B(",  "F|",     "a"};
  const std::string between[] = {" ",  "  ", "   ",  "    ", "       ", std::string(13, ' '),
                                 "\r", "\n", "\r\n", "\n\r"};
  std::mt19937 random(2022);
  TempFolder folder;
  std::filesystem::create_directories(folder / "site");
  const std::vector<std::string> names{"a.html", "b.html"};
  for (const std::string& name : names) {
    std::string bytes = "\x1B$BF|\x1B(B";
    while (bytes.size() < kDetectLength + 3000) {
      bytes += characters[std::uniform_int_distribution<std::size_t>(0, 9)(random)];
      bytes += between[std::uniform_int_distribution<std::size_t>(0, 9)(random)];
    }
    WriteFile(folder / ("site/" + name), bytes);
  }
  for (const SlimmingStrength strength : {SlimmingStrength::Harsh, SlimmingStrength::Normal}) {
    for (const bool keep : {false, true}) {
      std::vector<std::string> args{strength == SlimmingStrength::Harsh ? "--harsh" : "--normal"};
      if (keep) args.push_back("--keep-line-breaks");
      std::map<std::string, std::string> whole;
      for (const std::string& name : names) {
        std::vector<std::string> one = args;
        one.push_back("site/" + name);
        const CliResult result = RunCli(folder.path(), one);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        whole[name] = result.out;
      }
      for (const int size : {1, 2, 3, 5, 8, 13, 100}) {
        std::filesystem::remove_all(folder / "out");
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-r", "-d", "out", "site"});
        const CliResult result =
            RunCli(folder.path(), all, "", {"SLIMORA_CLI_PIECE=" + std::to_string(size)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        for (const std::string& name : names) {
          EXPECT_TRUE(ReadFile(folder / ("out/" + name)) == whole[name])
              << name << " " << args[0] << (keep ? " kept" : "") << " in pieces of " << size;
        }
      }
    }
  }
}

// A file is read no further than its first NUL: one of 2 GiB - 1 bytes
// that holds little more than NULs (sparse, so it costs no disk) is refused
// without the program ever holding it.
TEST(CliTest, AFileIsReadNoFurtherThanItsFirstNul) {
  TempFolder folder;
  WriteFile(folder / "sparse.html", "a");
  ASSERT_EQ(::truncate((folder / "sparse.html").c_str(), (std::int64_t{1} << 31) - 1), 0);
  const CliResult result = RunCli(folder.path(), {"--harsh", "sparse.html"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(Failed("ファイル sparse.html にはNULバイトが含まれています") + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_LT(result.peakKilobytes, 256 * 1024);
}

// A file size limit fails the file that passes it (the signal it sends is
// ignored) and leaves nothing of it; the others are done.
TEST(CliTest, AFileSizeLimitFailsOnlyItsFile) {
  TempFolder folder;
  std::string large;
  while (large.size() < 64 * 1024) large += kPage;
  WriteFile(folder / "large.html", large);
  WriteFile(folder / "small.html", kPage);
  std::filesystem::create_directories(folder / "out");
  const CliResult result = RunCli(
      folder.path(), {"--harsh", "-d", "out", "large.html", "small.html"}, "", {}, 16 * 1024);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find(Failed("large.html: ストリームへの書き込みエラー", EFBIG) + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(folder / "out/small.html"), kPageHarsh);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"),
                          std::filesystem::directory_iterator()),
            1);

  // In place, the backup is what fails: the file stays as it was.
  const CliResult inPlace =
      RunCli(folder.path(), {"--harsh", "-i", "large.html"}, "", {}, 16 * 1024);
  EXPECT_EQ(inPlace.exitCode, 1) << inPlace.err;
  EXPECT_EQ(ReadFile(folder / "large.html"), large);
  EXPECT_FALSE(std::filesystem::exists(folder / "large.html.BackUP"));
}

// Pages of a site each of its own, in two folders, for runs with many
// threads: a report or a result that lands in another file shows in it.
constexpr int kSitePages = 200;

std::string SitePage(int page) { return "p" + std::to_string(page) + kPage; }

std::string SitePath(int page) {
  return (page < kSitePages / 2 ? "one/p" : "two/p") + std::to_string(page) + ".html";
}

std::string Repeated(const std::string& line) {
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes += line;
  return bytes;
}

void MakeSite(const TempFolder& folder) {
  std::filesystem::create_directories(folder / "one");
  std::filesystem::create_directories(folder / "two");
  for (int page = 0; page < kSitePages; ++page) {
    WriteFile(folder / SitePath(page), Repeated(SitePage(page)));
  }
}

// Every page slimmed into out/ (or in place, with the loaded text as its
// backup), and nothing else in any of them.
void ExpectSiteSlimmed(const TempFolder& folder, bool inPlace) {
  for (int page = 0; page < kSitePages; ++page) {
    const std::string name = "p" + std::to_string(page);
    const std::string harsh = Repeated(name + kPageHarsh);
    if (inPlace) {
      EXPECT_EQ(ReadFile(folder / SitePath(page)), harsh) << page;
      EXPECT_EQ(ReadFile(folder / (SitePath(page) + ".BackUP")), Repeated(name + "a  b   c\r\n"))
          << page;
    } else {
      EXPECT_EQ(ReadFile(folder / ("out/" + name + ".html")), harsh) << page;
      EXPECT_EQ(ReadFile(folder / SitePath(page)), Repeated(SitePage(page))) << page;
    }
  }
}

struct ClosedStreamCase {
  const char* why;
  int closed;  // the descriptor closed before the program starts
  std::vector<std::string> args;
  bool inPlace;
  int exitCode;
  std::string reported;  // a line of standard error, when it is open
};

void PrintTo(const ClosedStreamCase& row, std::ostream* out) { *out << row.why; }

class ClosedStreamTest : public ::testing::TestWithParam<ClosedStreamCase> {};

// A standard stream closed when the program starts leaves a free number that
// a file opened by one thread would take while another thread reads from or
// writes to the stream: the files must hold exactly their own bytes, and a
// report, result or input that could not pass must fail the run.
TEST_P(ClosedStreamTest, FilesHoldOnlyTheirOwnBytes) {
  const ClosedStreamCase& row = GetParam();
  TempFolder folder;
  MakeSite(folder);
  const CliResult result =
      RunCli(folder.path(), row.args, kPage, {}, 0, [&] { return ::close(row.closed) == 0; });
  EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
  if (row.closed != 1) {
    EXPECT_EQ(result.out, "");
  }
  if (!row.reported.empty()) {
    EXPECT_NE(result.err.find(row.reported + "\n"), std::string::npos) << result.err;
  }
  ExpectSiteSlimmed(folder, row.inPlace);
}

const ClosedStreamCase kClosedStreamCases[] = {
    {"standard error: the reports cannot go",
     2,
     {"--harsh", "-j", "8", "-r", "-d", "out", "one", "two"},
     false,
     1,
     ""},
    {"standard error: the backups of -i",
     2,
     {"--harsh", "-j", "8", "-r", "-i", "one", "two"},
     true,
     1,
     ""},
    {"standard error with -q: nothing to report",
     2,
     {"-q", "--harsh", "-j", "8", "-r", "-d", "out", "one", "two"},
     false,
     0,
     ""},
    {"standard output: the result of -",
     1,
     {"--harsh", "-j", "8", "-r", "-d", "out", "one", "-", "two"},
     false,
     1,
     Failed("-: ストリームへの書き込みエラー", EBADF)},
    {"standard input: - reads nothing",
     0,
     {"--harsh", "-j", "8", "-r", "-d", "out", "one", "-", "two"},
     false,
     1,
     Failed("ファイル - は開けません", EBADF)},
};

INSTANTIATE_TEST_SUITE_P(Table, ClosedStreamTest, ::testing::ValuesIn(kClosedStreamCases),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

// Users no other process runs as, one for each test that limits threads.
constexpr uid_t kFewWorkersUser = 64917;
constexpr uid_t kFewWritersUser = 64918;

// The threads that run under the real user `uid`, in all processes together:
// what the kernel holds against RLIMIT_NPROC when a thread is started.
rlim_t ThreadsOf(uid_t uid) {
  rlim_t threads = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // self, ...
    std::ifstream status(entry.path() / "status");
    uid_t real = 0;
    rlim_t count = 0;
    bool sawUid = false;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Uid:")) {
        real = static_cast<uid_t>(std::stoul(line.substr(4)));
        sawUid = true;
      } else if (line.starts_with("Threads:")) {
        count = std::stoul(line.substr(8));
      }
    }
    if (sawUid && real == uid) threads += count;
  }
  return threads;
}

// A limit on processes counts every thread of the user in every process, so
// a test that sets one runs as a user of its own, which no other test's
// children run as: the count it reads is the count the kernel holds. A leak
// checker would need a thread of its own at the end, over the limit; it is
// left off in that one child.
bool BecomeLimitedUser(uid_t uid, rlim_t threadsMore) {
  if (::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
    return false;
  }
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  if (::setenv("ASAN_OPTIONS", options.c_str(), 1) != 0) return false;
  const rlim_t threads = ThreadsOf(::getuid()) + threadsMore;
  const rlimit limit{threads, threads};
  return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// A limit on processes lets only a few of the threads asked for start: the
// run goes on with those it has, says so once, and does every file.
TEST(CliTest, FewerThreadsThanAskedStillDoEveryFile) {
  TempFolder folder;
  MakeSite(folder);
  std::filesystem::create_directories(folder / "out");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((folder / "out").c_str(), kFewWorkersUser, kFewWorkersUser), 0);
  }
  // As a user without the privilege that ignores the limit, which allows a
  // few threads more than that user runs now.
  const CliResult result =
      RunCli(folder.path(), {"--harsh", "-j", "64", "-r", "-d", "out", "one", "two"}, "", {}, 0,
             [] { return BecomeLimitedUser(kFewWorkersUser, 3); });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find("terminate"), std::string::npos) << result.err;
  const std::string said = "slimora-cli: 同時に処理するスレッドは 64 本のうち ";
  const auto at = result.err.find(said);
  ASSERT_NE(at, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(said, at + 1), std::string::npos) << result.err;
  const int started = std::atoi(result.err.c_str() + at + said.size());
  EXPECT_GE(started, 1);
  EXPECT_LT(started, 64);
  for (int page = 0; page < kSitePages; ++page) {
    const std::string report = SitePath(page) + ": 80" + kHarshReport + "\n";
    EXPECT_NE(result.err.find(report), std::string::npos) << report;
  }
  ExpectSiteSlimmed(folder, false);
}

// In place, a large file's replacement and backup are written on threads of
// their own; where the system starts no thread, they are written all the same.
TEST(CliTest, InPlaceInPiecesWithoutThreadsToWrite) {
  TempFolder folder;
  std::string page;
  while (page.size() < 100000) page += "<p>\x82\xA0  x</p>\n";
  for (const std::string name : {"whole.html", "pieces.html"}) WriteFile(folder / name, page);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.path().c_str(), kFewWritersUser, kFewWritersUser), 0);
    ASSERT_EQ(::chown((folder / "pieces.html").c_str(), kFewWritersUser, kFewWritersUser), 0);
  }
  const CliResult whole = RunCli(folder.path(), {"--harsh", "-i", "whole.html"});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  const CliResult pieces = RunCli(folder.path(), {"--harsh", "-j", "1", "-i", "pieces.html"}, "",
                                  {"SLIMORA_CLI_PIECE=4096"}, 0,
                                  // One thread more, so that one output gets a thread and the
                                  // other none.
                                  [] { return BecomeLimitedUser(kFewWritersUser, 1); });
  EXPECT_EQ(pieces.exitCode, 0) << pieces.err;
  EXPECT_TRUE(ReadFile(folder / "pieces.html") == ReadFile(folder / "whole.html"));
  EXPECT_TRUE(ReadFile(folder / "pieces.html.BackUP") == ReadFile(folder / "whole.html.BackUP"));
}

// Workers take output folders of their own, a large one first, which ends
// last: the reports still come in the order of the command line, a failed
// file's among them, and the exit code counts it, as on one thread.
TEST(CliTest, ReportsKeepTheOrderOfTheCommandLineWhicheverFolderEachWorkerTakes) {
  TempFolder folder;
  const int pagesIn[] = {60, 1, 7, 20, 3, 12};
  std::string expected;
  int page = 0;
  for (int at = 0; at < static_cast<int>(std::size(pagesIn)); ++at) {
    const std::string section = "site/s" + std::to_string(at);
    std::filesystem::create_directories(folder / section);
    for (int n = 0; n < pagesIn[at]; ++n, ++page) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%03d.html", page);
      const std::string path = section + name;
      if (page == 65) {
        WriteFile(folder / path, std::string("a\0b", 3));
        expected += Failed("ファイル " + path + " にはNULバイトが含まれています") + "\n";
        continue;
      }
      WriteFile(folder / path, Repeated(SitePage(page)) + std::string(at == 0 ? 200000 : 0, 'x'));
      expected += path + ": 80" + kHarshReport + "\n";
    }
  }
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    std::filesystem::remove_all(folder / "out");
    const CliResult result =
        RunCli(folder.path(), {"--harsh", "-j", jobs, "-r", "-d", "out", "site"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.err.substr(0, expected.size()), expected);
    EXPECT_NE(result.err.find("、失敗 1ファイル", expected.size()), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(folder / "out/s3/p070.html"), Repeated("p70" + kPageHarsh));
  }
}

// An output that is an input by another name, through a link to its folder
// or as a hard link of it, is refused before anything is written, also where
// no output file is there to look at otherwise.
TEST(CliTest, AnOutputThatIsAnInputByAnotherNameIsRefused) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "site/new");
  WriteFile(folder / "site/a.html", kPage);
  WriteFile(folder / "site/new/b.html", kPage);
  std::filesystem::create_directory_symlink("site", folder / "linked");
  std::filesystem::create_directories(folder / "out");
  std::filesystem::create_hard_link(folder / "site/a.html", folder / "out/a.html");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--harsh", "-d", "linked", "site/new/b.html", "site/a.html"},
        std::vector<std::string>{"--harsh", "-r", "-d", "out", "site"}}) {
    SCOPED_TRACE(args[2] + " " + args[3]);
    const CliResult result = RunCli(folder.path(), args);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("は入力のファイル"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(folder / "site/a.html"), kPage);
    EXPECT_FALSE(std::filesystem::exists(folder / "site/b.html"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out/new"));
  }
}

// A load as the window's: a document of the default encoding takes the file
// and says which encoding it found, which the slimming then uses.
TextEncoding WindowLoad(TextHolder& holder, const std::string& file) {
  DocumentText document(holder, TextEncoding::ShiftJis);
  return document.LoadDocument(file);
}

// Random files through the window's path (a load into a holder, the backup
// of what it holds, SlimDocument in the detected encoding)
// and through the command line, which must agree byte for byte.
TEST(CliPropertyTest, SameBytesAsTheWindow) {
  std::mt19937 random(14);
  const std::string pieces[] = {
      " ",    " ",        " ",      "  ",     "\r",       "\n",           "\r\n",
      "a",    "<p>",      "\x82",   "\xA4",   "\x81\x40", "\xE3\x81\x82", "\x8F",
      "\xFC", "\xC3\xA9", "\x1B$B", "\x1B(B", "\x1B(J",   "\x1B",         "F|"};
  const std::string declarations[] = {"", "", "<meta charset=utf-8>", "<meta charset=euc-jp>",
                                      "<?xml version='1.0' encoding='Shift_JIS'?>"};
  TempFolder folder;
  std::filesystem::create_directories(folder / "site");
  std::vector<std::string> names;
  for (int file = 0; file < 60; ++file) {
    std::string bytes = declarations[std::uniform_int_distribution<std::size_t>(0, 4)(random)];
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 400)(random);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // Some files are all valid UTF-8, and some all seven-bit (ISO-2022-JP
    // where an escape sequence chooses JIS X 0208), so that detection takes
    // every path.
    const bool utf8Only = file % 4 == 0;
    const bool sevenBit = file % 4 == 1;
    while (bytes.size() < length) {
      const std::string& piece = pieces[pick(random)];
      if (utf8Only && static_cast<unsigned char>(piece[0]) >= 0x80 && piece.size() == 1) continue;
      if (sevenBit && static_cast<unsigned char>(piece[0]) >= 0x80) continue;
      bytes += piece;
    }
    names.push_back("f" + std::to_string(file) + ".html");
    WriteFile(folder / ("site/" + names.back()), bytes);
  }
  // Valid UTF-8 at first and not later on, for the pieces of a large file;
  // a declaration after other bytes; a byte-order mark.
  const std::string crafted[] = {
      "\xC3\xA9  ab  cd  ef  gh  ij  kl  mn  op\r\x82  x\n\x82\ny",
      "ab  cd  ef  gh  ij  kl  mn  op  \xE3\x81\x82  x\n\xA4  \n",
      "<html>\n  <head>  <meta charset='euc-jp'>  \xA4  x\n\xA4\r\n",
      "\xEF\xBB\xBF\x82  x\n\x82\n  \r\r",
  };
  for (const std::string& bytes : crafted) {
    names.push_back("c" + std::to_string(names.size()) + ".html");
    WriteFile(folder / ("site/" + names.back()), bytes);
  }
  std::filesystem::copy(folder / "site", folder / "inplace");

  // Whole, and in pieces of a few bytes as a large file is slimmed.
  for (const auto& [strength, environment] :
       {std::pair(SlimmingStrength::Harsh, std::vector<std::string>{}),
        std::pair(SlimmingStrength::Normal, std::vector<std::string>{}),
        std::pair(SlimmingStrength::Harsh, std::vector<std::string>{"SLIMORA_CLI_PIECE=5"}),
        std::pair(SlimmingStrength::Normal, std::vector<std::string>{"SLIMORA_CLI_PIECE=3"})}) {
    const std::string flag = strength == SlimmingStrength::Harsh ? "--harsh" : "--normal";
    std::filesystem::remove_all(folder / "out");
    const CliResult result =
        RunCli(folder.path(), {flag, "-r", "-d", "out", "site"}, "", environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const std::string& name : names) {
      const std::string file = folder / ("site/" + name);
      const std::string bytes = ReadFile(file);
      testing::RecordingHolder holder;
      DocumentText document(holder, WindowLoad(holder, file));
      const SlimmingResult lengths = SlimDocument(document, strength);
      EXPECT_EQ(ToHex(ReadFile(folder / ("out/" + name))), ToHex(holder.held()))
          << name << " " << flag << (environment.empty() ? "" : " in pieces") << ": "
          << ToHex(bytes);
      const std::string report =
          "site/" + name + ": " + SavingsReport(lengths.before, lengths.after) + "\n";
      EXPECT_NE(result.err.find(report), std::string::npos) << report;
    }
  }

  // In place, the backup is the window's backup and the file its save.
  const CliResult result = RunCli(folder.path(), {"--normal", "-r", "-i", "inplace"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  for (const std::string& name : names) {
    const std::string original = ReadFile(folder / ("site/" + name));
    testing::RecordingHolder holder;
    DocumentText document(holder, WindowLoad(holder, folder / ("site/" + name)));
    const std::string loaded = holder.held();
    SlimDocument(document, SlimmingStrength::Normal);
    const std::string replaced = folder / ("inplace/" + name);
    EXPECT_EQ(ToHex(ReadFile(replaced)), ToHex(holder.held())) << name;
    if (holder.held() != original) {
      EXPECT_EQ(ToHex(ReadFile(replaced + ".BackUP")), ToHex(loaded)) << name;
    }
  }
}

}  // namespace
}  // namespace slimora
