// The window program's command line: what reaches Qt, which arguments are
// files, and what is refused, before any application object exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace slimora::app {
namespace {

using Request = CommandLine::Request;

// Reads `arguments` (argv[0] first) as the program would in /work/site.
CommandLine Read(std::vector<std::string>& arguments, const std::string& folder = "/work/site") {
  // The pointer array is local and ends with this call, while the characters stay in the caller's
  // strings. That is why `arguments` comes in by non-const reference: `data()` must give a
  // writable `char*`, and the strings must neither change nor go away while a result may still
  // point into them.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // As in a real argv, the closing null is stored but not counted: {"slimora", "-"} gives a count
  // of 2 and three pointers.
  argv.push_back(nullptr);
  return ReadCommandLine(static_cast<int>(arguments.size()), argv.data(), folder);
}

// Copies what is left for Qt into strings, so that a row compares text and not addresses. The
// closing null is checked apart and left out, since no std::string can be made from it.
std::vector<std::string> QtSees(const CommandLine& line) {
  std::vector<std::string> seen;
  EXPECT_FALSE(line.qtArguments.empty());
  EXPECT_EQ(line.qtArguments.back(), nullptr) << "argv ends in a null pointer";
  // Written as `i + 1 < size()` because `size() - 1` would wrap round to a huge number for an
  // empty list.
  for (std::size_t i = 0; i + 1 < line.qtArguments.size(); ++i) {
    seen.emplace_back(line.qtArguments[i]);
  }
  return seen;
}

TEST(CommandLineTest, FilesAndQtOptionsAreToldApart) {
  struct Row {
    const char* why;
    std::vector<std::string> arguments;
    std::vector<std::string> qt;
    std::vector<std::string> files;
  };
  // Relative names are joined to the folder as text, with no tidying: "../c.txt" becomes
  // "/work/site/../c.txt". In the last row the first "--" goes to neither list, while the second,
  // coming after it, is a file.
  const Row rows[] = {
      {"nothing", {"slimora"}, {"slimora"}, {}},
      {"an absolute name as it is", {"slimora", "/a/b.html"}, {"slimora"}, {"/a/b.html"}},
      {"a relative name after the working folder",
       {"slimora", "b.html", "../c.txt"},
       {"slimora"},
       {"/work/site/b.html", "/work/site/../c.txt"}},
      {"a name that is no UTF-8 keeps its bytes",
       {"slimora", "\x82\xA0.html"},
       {"slimora"},
       {"/work/site/\x82\xA0.html"}},
      {"\"-\" alone is a name", {"slimora", "-"}, {"slimora"}, {"/work/site/-"}},
      {"Qt's options with their values stay Qt's, in their order",
       {"slimora", "-style", "Fusion", "a.html", "--platform", "xcb", "-reverse", "b.html"},
       {"slimora", "-style", "Fusion", "--platform", "xcb", "-reverse"},
       {"/work/site/a.html", "/work/site/b.html"}},
      {"a value after = where Qt takes one so",
       {"slimora", "-style=Fusion", "a.html"},
       {"slimora", "-style=Fusion"},
       {"/work/site/a.html"}},
      {"the value of an option is no file even when it looks like one",
       {"slimora", "-display", ":1", "-name", "page.html"},
       {"slimora", "-display", ":1", "-name", "page.html"},
       {}},
      {"after -- everything is a file, Qt's options and ours too",
       {"slimora", "a.html", "--", "-style", "--help", "--"},
       {"slimora"},
       {"/work/site/a.html", "/work/site/-style", "/work/site/--help", "/work/site/--"}},
  };
  // Each row is copied because the table is const and `Read` needs strings it can point into for
  // writing.
  for (Row row : rows) {
    SCOPED_TRACE(row.why);
    const CommandLine line = Read(row.arguments);
    EXPECT_EQ(line.request, Request::Window);
    EXPECT_EQ(QtSees(line), row.qt);
    EXPECT_EQ(line.files, row.files);
  }
}

TEST(CommandLineTest, HelpVersionAndMisuse) {
  struct Row {
    std::vector<std::string> arguments;
    Request request;
    std::string misuse;
  };
  // The order of precedence shows here: --help wins over an earlier -V, and an unknown option wins
  // over an earlier --help. The ESC byte in that option must come back as the four characters
  // \x1B, so that the message cannot drive a terminal.
  const Row rows[] = {
      {{"slimora", "--help"}, Request::Help, ""},
      {{"slimora", "a.html", "-h"}, Request::Help, ""},
      {{"slimora", "--version"}, Request::Version, ""},
      {{"slimora", "-V", "--help"}, Request::Help, ""},
      {{"slimora", "--bogus"}, Request::Misuse, "不明なオプションです: --bogus"},
      {{"slimora", "-help"}, Request::Misuse, "不明なオプションです: -help"},
      // Qt takes neither as its own: refused, never loaded as a file.
      {{"slimora", "-reverse=1"}, Request::Misuse, "不明なオプションです: -reverse=1"},
      {{"slimora", "-platform=xcb"}, Request::Misuse, "不明なオプションです: -platform=xcb"},
      {{"slimora", "--help", "-x\x1b[2J"}, Request::Misuse, "不明なオプションです: -x\\x1B[2J"},
      {{"slimora", "a.html", "-style"}, Request::Misuse, "オプション -style には値が必要です"},
  };
  for (Row row : rows) {
    SCOPED_TRACE(row.arguments.back());
    const CommandLine line = Read(row.arguments);
    EXPECT_EQ(line.request, row.request);
    // Compared for Help and Version too, where the text must be empty.
    EXPECT_EQ(line.misuse, row.misuse);
  }
}

TEST(CommandLineTest, WithoutAWorkingFolderNamesStayAsGiven) {
  // One list serves both reads below, so the second also relies on the first leaving the strings
  // unchanged. The empty name must stay empty even with a folder, not turn into the folder itself.
  std::vector<std::string> arguments{"slimora", "b.html", "", "/a.html"};
  EXPECT_EQ(Read(arguments, "").files, (std::vector<std::string>{"b.html", "", "/a.html"}));
  // The root as working folder gives no double slash.
  EXPECT_EQ(Read(arguments, "/").files, (std::vector<std::string>{"/b.html", "", "/a.html"}));
}

}  // namespace
}  // namespace slimora::app
