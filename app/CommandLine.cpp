#include "app/CommandLine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "core/StandardStreams.h"

namespace slimora::app {
namespace {

// The options that Qt 6 takes out of argv (QGuiApplication, QApplication and
// the xcb platform), by their name after the dash. Qt reads "--name" as
// "-name" too. `value`: the next argument is the option's value; `joined`: the
// value may also follow an "=" in the same argument, as Qt allows for these
// alone. An option missing here would be refused as unknown, never passed to
// Qt with a file name as its value.
struct QtOption {
  std::string_view name;
  bool value;
  bool joined;
};

constexpr QtOption kQtOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowtitle", true, false},
    {"qwindowicon", true, false},
    {"session", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"qmljsdebugger", true, true},
    {"reverse", false, false},
    {"widgetcount", false, false},
    {"testability", false, false},
    // X11's own, which Qt takes when it runs on X.
    {"display", true, false},
    {"geometry", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"nograb", false, false},
    {"dograb", false, false},
};

CommandLine Misuse(std::string what) {
  CommandLine line;
  line.request = CommandLine::Request::Misuse;
  line.misuse = std::move(what);
  return line;
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv, const std::string& workingFolder) {
  CommandLine line;
  bool help = false, version = false;
  auto file = [&](const std::string& name) {
    line.files.push_back(name.empty() || name.front() == '/' || workingFolder.empty()
                             ? name
                             : workingFolder + (workingFolder.back() == '/' ? "" : "/") + name);
  };
  if (argc > 0) line.qtArguments.push_back(argv[0]);
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // "-" alone names a file, as in other programs.
    if (onlyFiles || argument.size() < 2 || argument.front() != '-') {
      file(std::string(argument));
      continue;
    }
    if (argument == "--") {
      onlyFiles = true;
    } else if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (argument == "-V" || argument == "--version") {
      version = true;
    } else {
      std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
      const std::size_t equals = name.find('=');
      const std::string_view bare = name.substr(0, equals);
      const auto* option = std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
                                        [&](const QtOption& qt) { return qt.name == bare; });
      if (option == std::end(kQtOptions) || (equals != std::string_view::npos && !option->joined)) {
        return Misuse("不明なオプションです: " + ShownOnOneLine(argument));
      }
      line.qtArguments.push_back(argv[i]);
      if (option->value && equals == std::string_view::npos) {
        if (i + 1 >= argc) {
          return Misuse("オプション " + ShownOnOneLine(argument) + " には値が必要です");
        }
        line.qtArguments.push_back(argv[++i]);
      }
    }
  }
  line.qtArguments.push_back(nullptr);
  if (help) {
    line.request = CommandLine::Request::Help;
  } else if (version) {
    line.request = CommandLine::Request::Version;
  }
  return line;
}

std::string WorkingFolder() {
  std::string folder(256, '\0');
  for (;;) {
    if (::getcwd(folder.data(), folder.size()) != nullptr) {
      folder.resize(folder.find('\0'));
      return folder;
    }
    if (errno != ERANGE) return std::string();
    folder.resize(folder.size() * 2);
  }
}

std::string HelpText() {
  return R"(使い方: slimora [オプション] [ファイル...]

Slimora のウィンドウを開きます。ファイルを指定すると、ウィンドウに
ドロップしたときと同じく最初のファイルを読み込み、バックアップ
<名前>.BackUP を書きます。

  -h, --help               この説明を表示する
  -V, --version            版を表示する
  --                       これより後はすべてファイル名（- で始まる名前も）

Qt のオプション（-platform、-style、-display など）も使えます。

キー: Ctrl+O 開く、Ctrl+S 保存、Ctrl+Z 元に戻す、Ctrl+Y と Ctrl+Shift+Z やり直す。

終了コード: 0 ウィンドウを閉じた（--help と --version も）、1 起動できなかった、
2 使い方の誤り。
)";
}

}  // namespace slimora::app
