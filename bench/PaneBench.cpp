// The text pane with a large document, on Qt's offscreen platform: one load
// through DocumentText into Memo1 of the real window, its repaints, reading
// the text back after an edit, and the peak memory of the process.
//
//   pane_bench <megabytes>          indented Shift_JIS HTML of that size
//   pane_bench <megabytes> --utf8   the same HTML in UTF-8
//   pane_bench --line <characters>  one line of that many characters
//   pane_bench <megabytes> --compare
//                                   loads a Shift_JIS and a UTF-8 page of that
//                                   size by turns, each into a new window
//   add --no-undo to measure without the pane's undo history
#include <iconv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/SampleHtml.h"
#include "core/DocumentText.h"
#include "core/SpaceRuns.h"
#include "platform/Application.h"
#include "tests/gui/PaintCounter.h"
#include "ui/Unit1.h"

namespace {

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
  slimora::DocumentText document(holder, slimora::DocumentLeadBytes());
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  bool oneLine = false, noUndo = false, utf8 = false, compare = false;
  long size = 10;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--line") == 0)
      oneLine = true;
    else if (std::strcmp(argv[i], "--no-undo") == 0)
      noUndo = true;
    else if (std::strcmp(argv[i], "--utf8") == 0)
      utf8 = true;
    else if (std::strcmp(argv[i], "--compare") == 0)
      compare = true;
    else
      size = std::strtol(argv[i], nullptr, 10);
  }

  // The file, written before the window exists.
  const auto folder =
      std::filesystem::temp_directory_path() / ("slimora-pane-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "page.html").string();
  if (oneLine) {
    std::ofstream out(file, std::ios::binary);
    std::string line;
    for (long i = 0; i < size; ++i) line += i % 10 == 0 ? ' ' : static_cast<char>('a' + i % 26);
    out << line;
  } else if (!compare) {
    WritePage(file, size, utf8);
  }
  const long bytes = compare ? 0 : static_cast<long>(std::filesystem::file_size(file));

  slimora::platform::TApplication application(argc, argv);
  application.Initialize();
  application.SetTitle("Slimora");
  if (compare) {
    const int status = Compare(folder, size);
    std::filesystem::remove_all(folder);
    return status;
  }
  application.CreateForm(slimora::Form1);
  slimora::TForm1* form = slimora::Form1;
  form->ShowAsMainForm();
  QApplication::processEvents();
  if (noUndo) form->Memo1->setUndoRedoEnabled(false);
  const long before = PeakMegabytes();

  slimora::testing::PaintCounter counter;
  form->Memo1->viewport()->installEventFilter(&counter);
  slimora::MemoHolder holder(*form->Memo1);
  slimora::DocumentText document(holder, slimora::DocumentLeadBytes());
  QElapsedTimer timer;
  timer.start();
  document.LoadDocument(file);
  QApplication::processEvents();  // the repaint
  const double loadSeconds = timer.nsecsElapsed() / 1e9;
  const int loadPaints = counter.paints;

  // An edit at the end, then the whole text read back.
  QTextCursor cursor = form->Memo1->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("x"));
  timer.restart();
  const std::string held = document.WholeText();
  const double readSeconds = timer.nsecsElapsed() / 1e9;

  const long afterLoad = PeakMegabytes();
  timer.restart();
  slimora::DocumentText loaded(
      holder, slimora::LeadBytesOf(slimora::TextEncodingOf(form->Memo1->Encoding())));
  const slimora::SlimmingResult slimmed =
      slimora::SlimDocument(loaded, slimora::SlimmingStrength::Normal,
                            slimora::LeadBytesOf(slimora::TextEncodingOf(form->Memo1->Encoding())));
  QApplication::processEvents();
  const double slimSeconds = timer.nsecsElapsed() / 1e9;

  QScrollBar* across = form->Memo1->horizontalScrollBar();
  std::printf(
      "%s %ld bytes%s%s: load %.3f s with %d repaint(s); read back after an edit %.3f s "
      "(%zu bytes); peak memory %ld MB after the load (%ld MB before it); slimming %.3f s "
      "(%d bytes removed), peak %ld MB; wrapping %s; horizontal scroll range %d\n",
      oneLine ? "one line of" : "HTML", bytes, utf8 ? " in UTF-8" : "", noUndo ? ", no undo" : "",
      loadSeconds, loadPaints, readSeconds, held.size(), afterLoad, before, slimSeconds,
      slimmed.before - slimmed.after, PeakMegabytes(),
      form->Memo1->lineWrapMode() == QPlainTextEdit::NoWrap ? "off" : "on", across->maximum());
  std::filesystem::remove_all(folder);
  return 0;
}
