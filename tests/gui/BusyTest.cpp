// Feedback while a slimming holds the window: the greyed buttons are drawn
// before the work, and the busy cursor is up until the report appears.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>

#include "tests/gui/MainWindow.h"
#include "tests/gui/Modal.h"
#include "ui/Unit1.h"

namespace slimora {
namespace {

// Counts the paint events a widget gets while it is disabled.
class DisabledPaints : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !static_cast<QWidget*>(watched)->isEnabled()) ++paints;
    return false;
  }
};

bool BusyCursorShown() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

TEST(BusyTest, SlimmingDrawsTheWindowFirstAndKeepsTheBusyCursorUntilTheReport) {
  testing::MainWindow form;
  ASSERT_TRUE(form.ShowActive());
  ASSERT_TRUE(form->Memo1->StoreText("a  b   c\r\n"));

  DisabledPaints harsh, normal;
  form->Button2->installEventFilter(&harsh);
  form->Button3->installEventFilter(&normal);
  // The slimmed text goes into the pane in the middle of the work.
  bool busyDuringWork = false;
  int disabledPaintsBeforeWork = -1;
  std::string titleDuringWork;
  QObject::connect(form->Memo1->document(), &QTextDocument::contentsChanged, form.get(), [&] {
    busyDuringWork = BusyCursorShown();
    disabledPaintsBeforeWork = std::min(harsh.paints, normal.paints);
    titleDuringWork = form->Caption();
  });
  bool busyAtReport = true;
  auto shown = testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
    busyAtReport = BusyCursorShown();
    box->accept();
  });
  QTest::mouseClick(form->Button2, Qt::LeftButton);
  ASSERT_TRUE(*shown);
  EXPECT_TRUE(busyDuringWork);
  EXPECT_GE(disabledPaintsBeforeWork, 1) << "both buttons drawn greyed before the work";
  EXPECT_EQ(titleDuringWork, "Slimora - 処理中");
  EXPECT_FALSE(busyAtReport) << "the report comes with the normal cursor";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(form->Memo1->HeldText(), "ab c\r\n");
}

// A slimming that fails takes the busy cursor down before the failure shows.
TEST(BusyTest, AFailedSlimmingTakesTheBusyCursorDown) {
  testing::MainWindow form;
  form->ShowAsMainForm();
  ASSERT_TRUE(form->Memo1->StoreText((std::string(100, 'x') + "  \r\n").c_str()));
  form->Memo1->SetCapacity(10);
  bool busyAtFailure = true;
  auto shown = testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
    busyAtFailure = BusyCursorShown();
    box->accept();
  });
  QTest::mouseClick(form->Button3, Qt::LeftButton);
  ASSERT_TRUE(*shown);
  EXPECT_FALSE(busyAtFailure);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace slimora
