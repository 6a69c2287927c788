// The text pane with large documents and long lines, on Qt's offscreen
// platform: loads through DocumentText into Memo1 of the real window,
// slimming, typing, and the peak memory of the process.
//
//   pane_bench <megabytes>    indented Shift_JIS HTML of that size
//   pane_bench <megabytes> --utf8
//                             the same HTML in UTF-8
//   pane_bench --line <n>     one line of n characters
//   pane_bench <megabytes> --compare
//                             loads a Shift_JIS and a UTF-8 page of that size
//                             by turns, each into a new window
//   pane_bench <megabytes> --iso-2022-jp
//                             loads a Shift_JIS page and the same page in
//                             ISO-2022-JP into the pane by turns
//   pane_bench --long-lines   one-line pages against a page of ordinary lines
//                             of the same size, as ratios in one run
//   pane_bench --large        10 MB and 100 MB, and the peak memory per byte
//   pane_bench --steps        a 10 MB load step by step, fifteen times
//   pane_bench --cycles       ten cycles of open, slim and save of 100 MB
//   add --no-undo to measure without the pane's undo
#include <iconv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/SampleHtml.h"
#include "core/DocumentText.h"
#include "core/Encoding.h"
#include "core/SpaceRuns.h"
#include "pane/PaneCodec.h"
#include "platform/Application.h"
#include "tests/gui/PaintCounter.h"
#include "ui/Unit1.h"

namespace {

using slimora::SlimmingStrength;

long PeakMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The line in UTF-8 (the generator writes Shift_JIS).
std::string ToUtf8(const std::string& shiftJis) {
  static iconv_t converter = ::iconv_open("UTF-8", "CP932");
  std::string out(shiftJis.size() * 2, '\0');
  char* in = const_cast<char*>(shiftJis.data());
  char* to = out.data();
  std::size_t inLeft = shiftJis.size(), outLeft = out.size();
  if (::iconv(converter, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
    std::fprintf(stderr, "pane_bench: the sample does not convert to UTF-8\n");
    std::exit(1);
  }
  out.resize(out.size() - outLeft);
  return out;
}

// Indented HTML of at least `megabytes` MB, in Shift_JIS or in UTF-8.
void WritePage(const std::string& file, long megabytes, bool utf8) {
  std::ofstream out(file, std::ios::binary);
  std::mt19937 random(932);
  std::string line;
  for (long written = 0; written < (megabytes << 20);) {
    line.clear();
    slimora::bench::AppendLine(random, line);
    if (utf8) line = ToUtf8(line);
    out << line;
    written += static_cast<long>(line.size());
  }
}

// One load into a new window, with its repaint: seconds.
double TimedLoad(const std::string& file) {
  auto form = std::make_unique<slimora::TForm1>();
  slimora::Form1 = form.get();
  form->ShowAsMainForm();
  QApplication::processEvents();
  slimora::MemoHolder holder(*form->Memo1);
  slimora::DocumentText document(holder, slimora::TextEncoding::ShiftJis);
  QElapsedTimer timer;
  timer.start();
  document.LoadDocument(file);
  QApplication::processEvents();
  const double seconds = timer.nsecsElapsed() / 1e9;
  form.reset();
  slimora::Form1 = nullptr;
  return seconds;
}

// Shift_JIS and UTF-8 pages of the same size, loaded by turns.
int Compare(const std::filesystem::path& folder, long megabytes) {
  const std::string files[2] = {(folder / "sjis.html").string(), (folder / "utf8.html").string()};
  WritePage(files[0], megabytes, false);
  WritePage(files[1], megabytes, true);
  std::vector<double> seconds[2];
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    for (int page = 0; page < 2; ++page) seconds[page].push_back(TimedLoad(files[page]));
  }
  double median[2];
  for (int page = 0; page < 2; ++page) {
    std::sort(seconds[page].begin(), seconds[page].end());
    median[page] = seconds[page][kRounds / 2];
  }
  std::printf(
      "load of %ld MB by turns, median of %d: Shift_JIS %.3f s (%ld bytes), UTF-8 %.3f s (%ld "
      "bytes); UTF-8 / Shift_JIS %.3f\n",
      megabytes, kRounds, median[0], static_cast<long>(std::filesystem::file_size(files[0])),
      median[1], static_cast<long>(std::filesystem::file_size(files[1])), median[1] / median[0]);
  return 0;
}

double Seconds(const std::function<void()>& step) {
  QElapsedTimer timer;
  timer.start();
  step();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Generated lines until the page has `bytes` bytes.
std::string OrdinaryPage(std::size_t bytes) { return slimora::bench::SampleHtml(bytes); }

// The same HTML with its line breaks removed: a minified page, with runs of
// two to eight spaces that slimming removes.
std::string OneLinePage(std::size_t bytes) {
  std::string page = slimora::bench::SampleHtml(bytes + bytes / 20);
  std::erase(page, '\n');
  page.resize(bytes);
  return page;
}

// The window and a document on its pane, with files in a folder of their own.
class Bench {
 public:
  Bench(int& argc, char** argv) : application_(argc, argv) {
    application_.Initialize();
    application_.SetTitle("Slimora");
    application_.CreateForm(slimora::Form1);
    form_ = slimora::Form1;
    form_->ShowAsMainForm();
    QApplication::processEvents();
    folder_ =
        std::filesystem::temp_directory_path() / ("slimora-pane-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    holder_ = std::make_unique<slimora::MemoHolder>(*form_->Memo1);
    document_ = std::make_unique<slimora::DocumentText>(*holder_);
  }
  ~Bench() { std::filesystem::remove_all(folder_); }

  slimora::platform::TMemo& Memo() { return *form_->Memo1; }
  slimora::DocumentText& Document() { return *document_; }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string file = (folder_ / name).string();
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  // A load as the window makes it: the file, its backup, one repaint. An
  // empty file first, since a load of the text the pane holds stores nothing.
  double Load(const std::string& file, bool afterAnEmptyFile = true) {
    if (afterAnEmptyFile) {
      if (empty_.empty()) empty_ = Write("empty.html", "");
      document_->LoadDocument(empty_);
      QApplication::processEvents();
    }
    return Seconds([&] {
      document_->LoadDocument(file);
      document_->WriteBackup(file);
      QApplication::processEvents();
    });
  }
  double Slim(SlimmingStrength strength) {
    return Seconds([&] {
      slimora::DocumentText document(*holder_);
      slimora::SlimDocument(document, strength);
      QApplication::processEvents();
    });
  }
  double Save(const std::string& file) {
    return Seconds([&] { document_->SaveDocument(file); });
  }

  // One character typed at `position`, with the repaint it causes; the
  // median of a few.
  double Type(int position) {
    QTextCursor cursor = Memo().textCursor();
    cursor.setPosition(position);
    Memo().setTextCursor(cursor);
    QApplication::processEvents();
    constexpr int kTimes = 9;
    std::vector<double> times;
    times.reserve(kTimes);
    for (int i = 0; i < kTimes; ++i) {
      times.push_back(Seconds([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&Memo(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&Memo(), &release);
        QApplication::processEvents();
      }));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

 private:
  slimora::platform::TApplication application_;
  slimora::TForm1* form_ = nullptr;
  std::filesystem::path folder_;
  std::string empty_;
  std::unique_ptr<slimora::MemoHolder> holder_;
  std::unique_ptr<slimora::DocumentText> document_;
};

// The page in ISO-2022-JP: each run of double-byte characters between
// ESC $ B and ESC ( B, as mail and old pages have it.
std::string ToIso2022Jp(const std::string& shiftJis) {
  std::string out;
  out.reserve(shiftJis.size() + shiftJis.size() / 8);
  bool jis = false;
  for (std::size_t i = 0; i < shiftJis.size(); ++i) {
    const auto lead = static_cast<unsigned char>(shiftJis[i]);
    if (lead < 0x80) {
      if (jis) out += "\x1B(B";
      jis = false;
      out += static_cast<char>(lead);
      continue;
    }
    if (!jis) out += "\x1B$B";
    jis = true;
    const unsigned trail = static_cast<unsigned char>(shiftJis[++i]);
    const unsigned row = lead < 0xA0 ? lead - 0x70 : lead - 0xB0;
    if (trail < 0x9F) {
      out += static_cast<char>(row * 2 - 1);
      out += static_cast<char>(trail - (trail >= 0x80 ? 0x20 : 0x1F));
    } else {
      out += static_cast<char>(row * 2);
      out += static_cast<char>(trail - 0x7E);
    }
  }
  if (jis) out += "\x1B(B";
  return out;
}

// A Shift_JIS page and the same page in ISO-2022-JP, with CR LF line
// breaks, loaded into the pane by turns, each with its repaint.
void CompareIso2022Jp(Bench& bench, long megabytes) {
  std::string shiftJis = OrdinaryPage(static_cast<std::size_t>(megabytes) << 20);
  std::string crLf;
  crLf.reserve(shiftJis.size() + shiftJis.size() / 16);
  for (const char c : shiftJis) {
    if (c == '\n') crLf += '\r';
    crLf += c;
  }
  shiftJis = std::move(crLf);
  const std::string iso2022Jp = ToIso2022Jp(shiftJis);
  const slimora::TextEncoding encodings[2] = {slimora::TextEncoding::ShiftJis,
                                              slimora::TextEncoding::Iso2022Jp};
  const std::string* pages[2] = {&shiftJis, &iso2022Jp};
  std::vector<double> seconds[2];
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    for (int page = 0; page < 2; ++page) {
      bench.Memo().LoadText("", encodings[page]);
      QApplication::processEvents();
      std::string bytes = *pages[page];
      seconds[page].push_back(Seconds([&] {
        bench.Memo().LoadText(std::move(bytes), encodings[page]);
        QApplication::processEvents();
      }));
    }
  }
  double median[2];
  for (int page = 0; page < 2; ++page) {
    std::sort(seconds[page].begin(), seconds[page].end());
    median[page] = seconds[page][kRounds / 2];
  }
  std::printf(
      "pane load of %ld MB by turns, median of %d: Shift_JIS %.3f s (%zu bytes), ISO-2022-JP "
      "%.3f s (%zu bytes); ISO-2022-JP / Shift_JIS %.3f\n",
      megabytes, kRounds, median[0], shiftJis.size(), median[1], iso2022Jp.size(),
      median[1] / median[0]);
}

void LongLines(Bench& bench) {
  constexpr std::size_t kSize = std::size_t{4} << 20;
  const std::string ordinary = bench.Write("ordinary.html", OrdinaryPage(kSize));
  const std::string oneLine = bench.Write("one-line.html", OneLinePage(kSize));
  std::string letters;
  for (int i = 0; i < 400000; ++i) letters += static_cast<char>('a' + i % 26);
  const std::string noSpace = bench.Write("no-space.html", letters);
  std::string words;
  std::mt19937 random(932);
  while (words.size() < 440 * 1000) {
    words.append(std::uniform_int_distribution<int>(2, 9)(random), 'w');
    words += "  ";
  }
  const std::string pairs = bench.Write("pairs.html", words);

  struct Steps {
    double load = 0, harsh = 0, normal = 0, typing = 0;
  };
  auto measure = [&](const std::string& file, bool typeInTheMiddle) {
    Steps steps;
    steps.load = bench.Load(file);
    steps.harsh = bench.Slim(SlimmingStrength::Harsh);
    bench.Load(file);
    steps.normal = bench.Slim(SlimmingStrength::Normal);
    bench.Load(file);
    // The middle of the document: of its one line, or of an ordinary line.
    const int middle = bench.Memo().document()->characterCount() / 2;
    steps.typing = typeInTheMiddle ? bench.Type(middle) : 0;
    return steps;
  };
  bench.Load(ordinary);  // warms the fonts and the caches
  const Steps unit = measure(ordinary, true);
  const Steps line = measure(oneLine, true);
  const double noSpaceLoad = bench.Load(noSpace);
  bench.Load(pairs);
  const double pairsHarsh = bench.Slim(SlimmingStrength::Harsh);

  std::printf(
      "4 MB of ordinary lines (the unit): load %.3f s, 過酷 %.3f s, 普通 %.3f s, "
      "typing %.2f ms\n",
      unit.load, unit.harsh, unit.normal, unit.typing * 1e3);
  std::printf(
      "4 MB on one line: load %.3f s (%.2fx), 過酷 %.3f s (%.2fx), 普通 %.3f s (%.2fx), "
      "typing in its middle %.2f ms (%.2fx)\n",
      line.load, line.load / unit.load, line.harsh, line.harsh / unit.harsh, line.normal,
      line.normal / unit.normal, line.typing * 1e3, line.typing / unit.typing);
  std::printf("400,000 characters without a space: load %.3f s (%.2fx the unit's load)\n",
              noSpaceLoad, noSpaceLoad / unit.load);
  std::printf("440 KB of words joined by two spaces: 過酷 %.3f s (%.2fx the unit's 過酷)\n",
              pairsHarsh, pairsHarsh / unit.harsh);
}

// The steps of a 10 MB load, timed one by one, round after round: the
// first round pays what only a first load pays (fresh memory, fonts).
void Steps(Bench& bench) {
  const std::string ten = bench.Write("10.html", OrdinaryPage(std::size_t{10} << 20));
  const std::string empty = bench.Write("empty.html", "");
  for (int round = 0; round < 15; ++round) {
    bench.Document().LoadDocument(empty);
    QApplication::processEvents();
    const double load = Seconds([&] { bench.Document().LoadDocument(ten); });
    const double backup = Seconds([&] { bench.Document().WriteBackup(ten); });
    const double repaint = Seconds([&] { QApplication::processEvents(); });
    const double normal = bench.Slim(SlimmingStrength::Normal);
    std::printf("round %2d: load %.3f s, backup %.3f s, repaint %.3f s, 普通 %.3f s\n", round + 1,
                load, backup, repaint, normal);
  }
}

void Large(Bench& bench) {
  const std::string ten = bench.Write("10.html", OrdinaryPage(std::size_t{10} << 20));
  const double tenLoad = bench.Load(ten);
  const double tenSlim = bench.Slim(SlimmingStrength::Normal);
  std::filesystem::remove(ten);
  std::filesystem::remove(ten + ".BackUP");
  const std::size_t bytes = std::size_t{100} << 20;
  const std::string hundred = bench.Write("100.html", OrdinaryPage(bytes));
  const long before = PeakMegabytes();
  const double hundredLoad = bench.Load(hundred);
  const double hundredSlim = bench.Slim(SlimmingStrength::Normal);
  const long peak = PeakMegabytes();
  std::printf(
      "10 MB: load %.3f s, 普通 %.3f s; 100 MB: load %.3f s (%.2fx), 普通 %.3f s (%.2fx); "
      "peak memory after the 100 MB load and 普通 %ld MB = %.2f bytes per byte "
      "(%ld MB before the load)\n",
      tenLoad, tenSlim, hundredLoad, hundredLoad / tenLoad, hundredSlim, hundredSlim / tenSlim,
      peak, static_cast<double>(peak) * 1048576.0 / bytes, before);
}

// 10 MB of each encoding beside the same page in Shift_JIS: the UTF-16 pages
// are the Shift_JIS page's text in their units, with a byte-order mark.
void Encodings(Bench& bench) {
  constexpr std::size_t kSize = std::size_t{10} << 20;
  const std::string page = OrdinaryPage(kSize);
  const QString text = slimora::pane::PaneCodec::ShiftJis().Decode(page);
  const std::string shiftJis = bench.Write("sjis.html", page);
  bench.Load(shiftJis);  // warms the fonts and the caches
  const double shiftJisLoad = bench.Load(shiftJis);
  std::printf("10 MB Shift_JIS: load %.3f s, %d characters shown\n", shiftJisLoad,
              bench.Memo().document()->characterCount());
  for (const auto& [encoding, bom] : {std::pair{slimora::TextEncoding::Utf16Le, "\xFF\xFE"},
                                      std::pair{slimora::TextEncoding::Utf16Be, "\xFE\xFF"}}) {
    const auto& codec = slimora::pane::PaneCodec::For(encoding);
    // Marks, which stand for Shift_JIS bytes, become "?".
    std::string bytes = bom + codec.Encode(codec.Representable(text));
    bytes.resize(kSize);
    const std::string file = bench.Write("utf16.html", bytes);
    bench.Load(file);  // as the Shift_JIS page, the second load counts
    const double load = bench.Load(file);
    std::printf("10 MB %s: load %.3f s (%.2fx Shift_JIS), %d characters shown\n",
                std::string(slimora::EncodingName(encoding)).c_str(), load, load / shiftJisLoad,
                bench.Memo().document()->characterCount());
  }
  // The same page in ISO-2022-JP, a little longer for its escape sequences:
  // its detection, line breaks and decoding are scalar code of their own.
  const std::string iso2022Jp = ToIso2022Jp(page);
  const std::string file = bench.Write("iso2022jp.html", iso2022Jp);
  bench.Load(file);
  const double load = bench.Load(file);
  std::printf("%.1f MB ISO-2022-JP: load %.3f s (%.2fx Shift_JIS), %d characters shown\n",
              static_cast<double>(iso2022Jp.size()) / (1 << 20), load, load / shiftJisLoad,
              bench.Memo().document()->characterCount());
}

void Cycles(Bench& bench) {
  const std::string file = bench.Write("cycles.html", OrdinaryPage(std::size_t{100} << 20));
  long second = 0;
  for (int cycle = 1; cycle <= 10; ++cycle) {
    const double load = bench.Load(file, false);  // over the slimmed text of the cycle before
    const double slim = bench.Slim(SlimmingStrength::Normal);
    const double save = bench.Save(file + ".saved");
    const long peak = PeakMegabytes();
    if (cycle == 2) second = peak;
    std::printf("cycle %d: load %.2f s, 普通 %.2f s, save %.2f s, peak %ld MB\n", cycle, load, slim,
                save, peak);
  }
  std::printf("peak after the 10th cycle: %.3fx the peak after the 2nd\n",
              static_cast<double>(PeakMegabytes()) / static_cast<double>(second));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  bool oneLine = false, noUndo = false, utf8 = false;
  const char* mode = nullptr;
  long size = 10;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--line") == 0)
      oneLine = true;
    else if (std::strcmp(argv[i], "--no-undo") == 0)
      noUndo = true;
    else if (std::strcmp(argv[i], "--utf8") == 0)
      utf8 = true;
    else if (std::strncmp(argv[i], "--", 2) == 0)
      mode = argv[i];
    else
      size = std::strtol(argv[i], nullptr, 10);
  }

  Bench bench(argc, argv);
  if (noUndo) bench.Memo().setUndoRedoEnabled(false);
  if (mode != nullptr && std::strcmp(mode, "--long-lines") == 0) {
    LongLines(bench);
    return 0;
  }
  if (mode != nullptr && std::strcmp(mode, "--steps") == 0) {
    Steps(bench);
    return 0;
  }
  if (mode != nullptr && std::strcmp(mode, "--large") == 0) {
    Large(bench);
    return 0;
  }
  if (mode != nullptr && std::strcmp(mode, "--encodings") == 0) {
    Encodings(bench);
    return 0;
  }
  if (mode != nullptr && std::strcmp(mode, "--iso-2022-jp") == 0) {
    CompareIso2022Jp(bench, size);
    return 0;
  }
  if (mode != nullptr && std::strcmp(mode, "--cycles") == 0) {
    Cycles(bench);
    return 0;
  }
  if (mode != nullptr && std::strcmp(mode, "--compare") == 0) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("slimora-compare-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const int status = Compare(folder, size);
    std::filesystem::remove_all(folder);
    return status;
  }

  std::string file;
  if (oneLine) {
    std::string text;
    for (long i = 0; i < size; ++i) text += i % 10 == 0 ? ' ' : static_cast<char>('a' + i % 26);
    file = bench.Write("page.html", text);
  } else {
    file = bench.Write("page.html", "");
    WritePage(file, size, utf8);
  }
  const long before = PeakMegabytes();
  slimora::testing::PaintCounter counter;
  bench.Memo().viewport()->installEventFilter(&counter);
  const double loadSeconds = Seconds([&] {
    bench.Document().LoadDocument(file);
    QApplication::processEvents();  // the repaint
  });
  const int loadPaints = counter.paints;

  // An edit at the end, then the whole text read back.
  QTextCursor cursor = bench.Memo().textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("x"));
  std::string held;
  const double readSeconds = Seconds([&] { held = bench.Document().WholeText(); });

  const long afterLoad = PeakMegabytes();
  const double slimSeconds = bench.Slim(SlimmingStrength::Normal);
  QScrollBar* across = bench.Memo().horizontalScrollBar();
  std::printf(
      "%s %zu bytes%s%s: load %.3f s with %d repaint(s); read back after an edit %.3f s "
      "(%zu bytes); peak memory %ld MB after the load (%ld MB before it); slimming %.3f s, "
      "peak %ld MB; wrapping %s; horizontal scroll range %d\n",
      oneLine ? "one line of" : "HTML", held.size() - 1, utf8 ? " in UTF-8" : "",
      noUndo ? ", no undo" : "", loadSeconds, loadPaints, readSeconds, held.size(), afterLoad,
      before, slimSeconds, PeakMegabytes(),
      bench.Memo().lineWrapMode() == QPlainTextEdit::NoWrap ? "off" : "on", across->maximum());
  return 0;
}
