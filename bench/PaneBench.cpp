// The text pane with a large document, on Qt's offscreen platform: one load
// through DocumentText into Memo1 of the real window, its repaints, reading
// the text back after an edit, and the peak memory of the process.
//
//   pane_bench <megabytes>          indented Shift_JIS HTML of that size
//   pane_bench --line <characters>  one line of that many characters
//   add --no-undo to measure without the pane's undo history
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextCursor>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  bool oneLine = false, noUndo = false;
  long size = 10;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--line") == 0)
      oneLine = true;
    else if (std::strcmp(argv[i], "--no-undo") == 0)
      noUndo = true;
    else
      size = std::strtol(argv[i], nullptr, 10);
  }

  // The file, written before the window exists.
  const auto folder =
      std::filesystem::temp_directory_path() / ("slimora-pane-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "page.html").string();
  {
    std::ofstream out(file, std::ios::binary);
    if (oneLine) {
      std::string line;
      for (long i = 0; i < size; ++i) line += i % 10 == 0 ? ' ' : static_cast<char>('a' + i % 26);
      out << line;
    } else {
      std::mt19937 random(932);
      std::string line;
      for (long written = 0; written < (size << 20); written += static_cast<long>(line.size())) {
        line.clear();
        slimora::bench::AppendLine(random, line);
        out << line;
      }
    }
  }
  const long bytes = static_cast<long>(std::filesystem::file_size(file));

  slimora::platform::TApplication application(argc, argv);
  application.Initialize();
  application.SetTitle("Slimora");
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
  const slimora::SlimmingResult slimmed = slimora::SlimDocument(
      document, slimora::SlimmingStrength::Normal, slimora::DocumentLeadBytes());
  QApplication::processEvents();
  const double slimSeconds = timer.nsecsElapsed() / 1e9;

  QScrollBar* across = form->Memo1->horizontalScrollBar();
  std::printf(
      "%s %ld bytes%s: load %.3f s with %d repaint(s); read back after an edit %.3f s "
      "(%zu bytes); peak memory %ld MB after the load (%ld MB before it); slimming %.3f s "
      "(%d bytes removed), peak %ld MB; wrapping %s; horizontal scroll range %d\n",
      oneLine ? "one line of" : "HTML", bytes, noUndo ? ", no undo" : "", loadSeconds, loadPaints,
      readSeconds, held.size(), afterLoad, before, slimSeconds, slimmed.before - slimmed.after,
      PeakMegabytes(), form->Memo1->lineWrapMode() == QPlainTextEdit::NoWrap ? "off" : "on",
      across->maximum());
  std::filesystem::remove_all(folder);
  return 0;
}
