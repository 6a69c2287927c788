// A 100 MB Shift_JIS file dropped on the real window (offscreen), slimmed and
// saved: the saved bytes are exactly the slimmed text, and the process's peak
// memory stays within what the README states (2 GB).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <fstream>
#include <random>

#include "bench/SampleHtml.h"
#include "core/DocumentText.h"
#include "core/SpaceRuns.h"
#include "platform/Application.h"
#include "tests/TempFolder.h"
#include "tests/gui/MainWindow.h"
#include "tests/gui/Modal.h"
#include "ui/Unit1.h"

namespace slimora {
namespace {

constexpr long kPeakLimitMegabytes = 2048;

// The figure is a high-water mark of the whole process: it never falls, and whatever ran earlier
// in the process counts too. Linux gives it in kilobytes, hence the division.
long PeakMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

TEST(LargeDocumentTest, HundredMegabytesThroughTheWindow) {
  testing::TempFolder folder;
  const std::string page = folder / "large.html";
  {
    std::ofstream out(page, std::ios::binary);
    // A fixed seed gives the same page on every run.
    std::mt19937 random(932);
    std::string line;
    // Stops at the first line that reaches 104,857,600 bytes, so the file overshoots by less than
    // one line. The enclosing block closes the file before the window reads it.
    for (std::size_t written = 0; written < (std::size_t{100} << 20); written += line.size()) {
      line.clear();
      bench::AppendLine(random, line);
      out << line;
    }
  }

  testing::MainWindow form;
  form->ShowAsMainForm();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(page))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &drop);
  // Checked right after the drop: the title changes before sendEvent returns.
  ASSERT_EQ(form->Caption(), "Slimora - " + page);

  QString report;
  auto shown = testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
    report = box->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::mouseClick(form->Button3, Qt::LeftButton);  // 普通
  ASSERT_TRUE(*shown);
  EXPECT_TRUE(report.endsWith(QStringLiteral("KBの減量に成功しました。"))) << report.toStdString();

  const std::string saved = folder / "saved.html";
  auto confirmed = testing::WhenModal<QFileDialog>(
      [&](QFileDialog* dialog) { testing::ChooseFile(dialog, QString::fromStdString(saved)); });
  QTest::mouseClick(form->Button4, Qt::LeftButton);
  ASSERT_TRUE(*confirmed);
  // Read before the expected text is built, since the copies made for that would raise the peak.
  const long peak = PeakMegabytes();

  const std::string expected =
      RemoveSpaceRuns(NormalizeLineBreaks(testing::ReadFile(page), LeadByteSet::CodePage932()),
                      SlimmingStrength::Normal, LeadByteSet::CodePage932());
  // Compared inside EXPECT_TRUE so that a failure does not print both texts.
  EXPECT_TRUE(testing::ReadFile(saved) == expected) << "the saved bytes differ";
  EXPECT_LE(peak, kPeakLimitMegabytes);
  std::printf("peak memory of load, slimming and save: %ld MB\n", peak);
}

}  // namespace
}  // namespace slimora
