#include "cli/Options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace slimora::cli {
namespace {

enum LongOnly {
  kHarsh = 256,
  kNormal,
  kNoBackup,
  kExt,
  kEncoding,
  kKeepLineBreaks,
  kFsync,
};

std::vector<std::string> Extensions(const std::string& list) {
  std::vector<std::string> extensions;
  std::string current;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ',') {
      if (!current.empty() && current.front() == '.') current.erase(0, 1);
      if (!current.empty()) extensions.push_back(current);
      current.clear();
    } else {
      const char c = list[i];
      current += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  if (extensions.empty()) throw UsageError("--ext には拡張子を一つ以上指定してください");
  return extensions;
}

unsigned Jobs(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long jobs = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || jobs < 1 || jobs > 4096) {
    throw UsageError(std::string("-j には 1 から 4096 までの数を指定してください: ") + text);
  }
  return static_cast<unsigned>(jobs);
}

// A long option as the command line wrote it, without any "=value".
std::string LongOptionName(const std::string& argument) {
  return argument.substr(0, argument.find('='));
}

// A short option as a dash and its letter, which may have stood in a
// cluster such as -qZ.
std::string ShortOptionName(int letter) { return std::string("-") + static_cast<char>(letter); }

}  // namespace

Options ParseOptions(int argc, char** argv) {
  static const option kOptions[] = {
      {"harsh", no_argument, nullptr, kHarsh},
      {"normal", no_argument, nullptr, kNormal},
      {"output", required_argument, nullptr, 'o'},
      {"output-dir", required_argument, nullptr, 'd'},
      {"in-place", no_argument, nullptr, 'i'},
      {"no-backup", no_argument, nullptr, kNoBackup},
      {"recursive", no_argument, nullptr, 'r'},
      {"ext", required_argument, nullptr, kExt},
      {"encoding", required_argument, nullptr, kEncoding},
      {"keep-line-breaks", no_argument, nullptr, kKeepLineBreaks},
      {"jobs", required_argument, nullptr, 'j'},
      {"fsync", no_argument, nullptr, kFsync},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  bool harsh = false;
  bool normal = false;
  int destinations = 0;
  auto destination = [&](Destination chosen) {
    options.destination = chosen;
    ++destinations;
  };
  opterr = 0;
  optind = 1;
  for (;;) {
    const int option = ::getopt_long(argc, argv, ":o:d:irj:qhV", kOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case kHarsh:
        options.strength = SlimmingStrength::Harsh;
        harsh = true;
        break;
      case kNormal:
        options.strength = SlimmingStrength::Normal;
        normal = true;
        break;
      case 'o':
        destination(Destination::OutputFile);
        options.output = optarg;
        break;
      case 'd':
        destination(Destination::OutputFolder);
        options.output = optarg;
        break;
      case 'i':
        destination(Destination::InPlace);
        break;
      case kNoBackup:
        options.backup = false;
        break;
      case 'r':
        options.recursive = true;
        break;
      case kExt:
        options.extensions = Extensions(optarg);
        break;
      case kEncoding: {
        const std::string name = optarg;
        if (name == "auto") {
          options.encoding.reset();
        } else if (const auto encoding = EncodingOfLabel(name)) {
          options.encoding = encoding;
        } else {
          throw UsageError("不明な文字コードです: " + name +
                           "（auto、shift_jis、utf-8、euc-jp のどれか）");
        }
        break;
      }
      case kKeepLineBreaks:
        options.keepLineBreaks = true;
        break;
      case 'j':
        options.jobs = Jobs(optarg);
        break;
      case kFsync:
        options.fsync = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'h':
        options.help = true;
        break;
      case 'V':
        options.version = true;
        break;
      case ':': {
        // Only the last argument lacks a value, and getopt_long has passed it.
        const std::string last = argv[optind - 1];
        const std::string given =
            last.starts_with("--") ? LongOptionName(last) : ShortOptionName(optopt);
        throw UsageError("オプション " + given + " には値が必要です");
      }
      default: {
        // An unknown or ambiguous long option leaves optopt at 0, and a known
        // one given a value sets it to the option's value, which no unknown
        // short option can have; either is the argument just passed. Any
        // other optopt is an unknown letter.
        const bool known =
            optopt != 0 && std::any_of(std::begin(kOptions), std::end(kOptions),
                                       [](const ::option& entry) { return entry.val == optopt; });
        if (optopt != 0 && !known) {
          throw UsageError("不明なオプションです: " + ShortOptionName(optopt));
        }
        const std::string given = LongOptionName(argv[optind - 1]);
        if (known) throw UsageError("オプション " + given + " は値をとりません");
        throw UsageError("不明なオプションです: " + given);
      }
    }
  }
  if (options.help || options.version) return options;
  for (int i = optind; i < argc; ++i) options.inputs.emplace_back(argv[i]);

  // The same strength twice asks for one thing; only the two together conflict.
  if (!harsh && !normal) throw UsageError("--harsh か --normal のどちらかを指定してください");
  if (harsh && normal) throw UsageError("--harsh と --normal は一緒に使えません");
  if (destinations > 1) throw UsageError("-o、--output-dir、-i は一つだけ指定できます");
  if (options.inputs.empty()) throw UsageError("ファイルを指定してください（標準入力は -）");
  if (options.output.empty() && (options.destination == Destination::OutputFile ||
                                 options.destination == Destination::OutputFolder)) {
    throw UsageError("出力先の名前が空です");
  }
  if (options.inputs.size() > 1 && (options.destination == Destination::StandardOutput ||
                                    options.destination == Destination::OutputFile)) {
    throw UsageError("複数のファイルには --output-dir か -i を指定してください");
  }
  return options;
}

std::string HelpText() {
  return R"(使い方: slimora-cli (--harsh | --normal) [オプション] ファイル...

HTML やテキストのファイルから空白の連続を削ります。結果はウィンドウ版の
Slimora と同じバイト列です（改行は CR LF にそろえます）。

強さ（どちらか一つ）:
      --harsh              過酷: 空白二つの並びをすべて削る
      --normal             普通: 空白三つの並びをすべて削る

出力先（指定がなければファイル一つの結果を標準出力へ）:
  -o, --output=FILE        結果を FILE に書く（入力は一つだけ）
  -d, --output-dir=DIR     結果を DIR に書く。指定したフォルダの中は
                           DIR の同じ位置へ、指定したファイルは DIR/名前へ
  -i, --in-place           ファイルを置き換える。先にバックアップ
                           <名前>.BackUP を書く
      --no-backup          -i でバックアップを書かない
  -                        標準入力を読み、標準出力へ書く

入力:
  -r, --recursive          フォルダの中をたどる（フォルダへのリンクはたどらない）
      --ext=LIST           フォルダの中で対象にする拡張子（既定 html,htm,txt）
      --encoding=NAME      auto（既定: ファイルごとに判定）、shift_jis、
                           utf-8、euc-jp
      --keep-line-breaks   改行をそのままにする

その他:
  -j, --jobs=N             同時に処理するファイル数（既定: プロセッサの数）
      --fsync              出力をすべてディスクに書き終えてから終わる
  -q, --quiet              ファイルごとの報告と合計を出さない
  -h, --help               この説明を表示する
  -V, --version            版を表示する

終了コード: 0 すべて成功、1 失敗したファイルか書けなかった報告がある、
2 使い方の誤り。
)";
}

}  // namespace slimora::cli
