// The main window as its stored layout makes it, and how the program shows
// messages and failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "core/Failures.h"
#include "platform/Application.h"
#include "platform/PaneCodec.h"
#include "tests/gui/Modal.h"
#include "ui/Unit1.h"

namespace slimora {
namespace {

using platform::Application;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form1 = new TForm1();
    form_.reset(Form1);
  }
  void TearDown() override {
    form_.reset();
    Form1 = nullptr;
  }

  void ShowActive() {
    form_->ShowAsMainForm();
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  std::unique_ptr<TForm1> form_;
};

TEST_F(WindowTest, StoredLayoutAtTextHeight12) {
  ASSERT_EQ(platform::TextHeight(form_->font()), 12) << "VL PGothic at 12 pixels";
  EXPECT_EQ(form_->font().family(), QStringLiteral("VL PGothic"));
  EXPECT_EQ(form_->font().pixelSize(), 12);
  EXPECT_EQ(form_->size(), QSize(289, 278));
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize()) << "fixed size";
  EXPECT_FALSE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowMinimizeButtonHint);

  struct Row {
    QWidget* control;
    QRect geometry;
    const char* caption;
  };
  const Row rows[] = {
      {form_->Memo1, {0, 0, 289, 185}, nullptr},    {form_->Button1, {236, 188, 49, 17}, "Open"},
      {form_->Button2, {72, 224, 105, 17}, "過酷"}, {form_->Button3, {180, 224, 109, 17}, "普通"},
      {form_->Button4, {236, 260, 53, 17}, "保存"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.control->objectName().toStdString());
    EXPECT_EQ(row.control->geometry(), row.geometry);
    if (row.caption) {
      EXPECT_EQ(static_cast<QPushButton*>(row.control)->text(), QString::fromUtf8(row.caption));
    }
  }
  // Labels keep their place and take the size of their caption.
  const std::pair<platform::TLabel*, const char*> labels[] = {
      {form_->Label1, "①Slimoraさせるファイルを指定してください。"},
      {form_->Label2, "②Slimoraの方法を選択してください。"},
      {form_->Label3, "③Slimora後の状態を確認してから公開してください。"},
  };
  const int tops[] = {192, 208, 244};
  for (int i = 0; i < 3; ++i) {
    platform::TLabel* label = labels[i].first;
    EXPECT_EQ(label->Caption(), labels[i].second);
    EXPECT_EQ(label->pos(), QPoint(0, tops[i]));
    EXPECT_EQ(label->size(), label->sizeHint());
  }
  // The buttons stand above the labels: they come later among the children.
  const QObjectList& children = form_->children();
  EXPECT_GT(children.indexOf(form_->Button1), children.indexOf(form_->Label1));
}

TEST_F(WindowTest, LayoutScalesWithTheTextHeight) {
  QSize client(289, 278);
  platform::ScaleLayout(form_.get(), client, 24, 12);
  EXPECT_EQ(client, QSize(578, 556));
  EXPECT_EQ(form_->Memo1->geometry(), QRect(0, 0, 578, 370));
  EXPECT_EQ(form_->Button2->geometry(), QRect(144, 448, 210, 34));

  // At 15/12 values round; edges that met before still meet.
  TForm1 other;
  QSize odd(289, 278);
  platform::ScaleLayout(&other, odd, 15, 12);
  EXPECT_EQ(odd, QSize(361, 348));
  EXPECT_EQ(other.Button3->geometry().right() + 1, odd.width());
  EXPECT_EQ(other.Memo1->geometry().right() + 1, odd.width());
  EXPECT_EQ(other.Button2->geometry(), QRect(90, 280, 131, 21));
}

// Qt 6 keeps the logical resolution at 96 and scales whole windows on dense
// screens, so the font rule is checked on its own, at 192 pixels per inch.
TEST(FontHeightTest, FollowsTheResolution) {
  EXPECT_EQ(platform::FontPixelHeight(-12, 96, 96), 12);
  EXPECT_EQ(platform::FontPixelHeight(-12, 192, 96), 24);
  EXPECT_EQ(platform::FontPixelHeight(-12, 120, 96), 15);
  EXPECT_EQ(platform::FontPixelHeight(-12, 144, 96), 18);
  QFont big(QStringLiteral("VL PGothic"));
  big.setPixelSize(24);
  TForm1 form;
  QSize client(289, 278);
  platform::ScaleLayout(&form, client, platform::TextHeight(big), 12);
  EXPECT_EQ(client, QSize(578, 556)) << "a 24-pixel line of VL PGothic doubles the layout";
}

TEST_F(WindowTest, DialogsHoldTheirStoredFileTypes) {
  struct Row {
    platform::TCommonDialog* dialog;
    std::vector<std::pair<const char*, QStringList>> types;
  };
  const Row rows[] = {
      {form_->OpenDialog1,
       {{"HTMLファイル（*.html,*.htm）", {"*.html", "*.htm"}},
        {"Textファイル（*.txt）", {"*.txt"}},
        {"ALL（*.*）", {"*.*"}},
        {"BackUPFile", {"*.BackUP"}}}},
      {form_->SaveDialog1,
       {{"HTML（*.htm,*.html）", {"*.htm", "*.html"}}, {"テキスト（*.txt）", {"*.txt"}}}},
  };
  for (const Row& row : rows) {
    const auto types = platform::ParseFilter(row.dialog->FilterText());
    ASSERT_EQ(types.size(), row.types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
      EXPECT_EQ(types[i].description, QString::fromUtf8(row.types[i].first));
      EXPECT_EQ(types[i].patterns, row.types[i].second);
    }
    EXPECT_EQ(row.dialog->DefaultExtText(), QStringLiteral("html"));
    EXPECT_EQ(row.dialog->FilterIndex(), 1);
    EXPECT_EQ(row.dialog->FileName(), "");
    EXPECT_FALSE(row.dialog->isVisible());
  }
}

TEST_F(WindowTest, StartsWithTitleInitialTextAndCaret) {
  ShowActive();
  EXPECT_EQ(form_->Caption(), "Slimora");
  EXPECT_EQ(Application->Title(), "Slimora");
  const std::string line = platform::PaneCodec::Instance().Encode(
      QStringLiteral("Slimoraさせるファイルを読み込んでください。"));
  EXPECT_EQ(form_->Memo1->HeldText(), line + "\r\n");
  EXPECT_EQ(form_->Memo1->blockCount(), 2) << "the line and an empty second line";
  EXPECT_EQ(QApplication::focusWidget(), form_->Memo1);
  EXPECT_EQ(form_->Memo1->textCursor().position(), 0);
  EXPECT_FALSE(form_->Memo1->textCursor().hasSelection());
  EXPECT_FALSE(form_->Memo1->document()->isUndoAvailable());
  EXPECT_TRUE(form_->acceptDrops()) << "FormCreate registered the window for drops";
}

TEST_F(WindowTest, TabCyclesThePaneAndTheFourButtons) {
  ShowActive();
  const std::vector<QWidget*> order = {form_->Button1, form_->Button2, form_->Button3,
                                       form_->Button4, form_->Memo1};
  for (QWidget* expected : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected);
  }
  for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), *it);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), form_->Memo1);
}

TEST_F(WindowTest, EnterBreaksTheLineInThePaneAndClicksAFocusedButton) {
  ShowActive();
  int clicks = 0;
  form_->Button1->OnClick = [&](QObject*) { ++clicks; };
  QTest::keyClick(form_->Memo1, Qt::Key_Return);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(form_->Memo1->HeldText().substr(0, 2), "\r\n");
  form_->Button1->setFocus();
  QTest::keyClick(form_->Button1, Qt::Key_Return);
  QTest::keyClick(form_->Button1, Qt::Key_Space);
  // Enter animates its click: it comes once the button is drawn up again.
  static_cast<void>(QTest::qWaitFor([&] { return clicks == 2; }));
  EXPECT_EQ(clicks, 2);
}

TEST(FullStopTest, AppendedAfterCharactersAbovePeriod) {
  const std::pair<const char*, const char*> rows[] = {
      {"ファイル a は開けません", "ファイル a は開けません."},  // double-byte character
      {"成功しました。", "成功しました。."},
      {"abc", "abc."},
      {"1", "1."},
      {"a:", "a:."},
      {"a>", "a>."},
      {"a/", "a/."},  // 0x2F, the first byte above "."
      {"done.", "done."},
      {"stop!", "stop!"},
      {"(a)", "(a)"},
      {"a-", "a-"},
      {"a,", "a,"},
      {"a ", "a "},
      {"", ""},
  };
  for (const auto& [message, shown] : rows)
    EXPECT_EQ(platform::WithFullStop(message), shown) << message;
}

TEST_F(WindowTest, FailureEscapingAHandlerIsReportedAndTheWindowGoesOn) {
  ShowActive();
  form_->Button2->OnClick = [](QObject*) { throw EFOpenError("/web/page.html"); };
  int clicks = 0;
  form_->Button3->OnClick = [&](QObject*) { ++clicks; };
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  auto fired = testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    title = box->windowTitle();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  EXPECT_TRUE(*fired);
  EXPECT_EQ(text, QStringLiteral("ファイル /web/page.html は開けません."));
  EXPECT_EQ(title, QStringLiteral("Slimora"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, 1);
  QTest::mouseClick(form_->Button3, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(testing::VisibleTopLevels(), 1);
}

TEST_F(WindowTest, InformationClosesByOkEnterEscapeAndCloseBox) {
  ShowActive();
  const std::vector<std::function<void(QMessageBox*)>> closers = {
      [](QMessageBox* box) { QTest::mouseClick(box->buttons().front(), Qt::LeftButton); },
      [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); },
      [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
      [](QMessageBox* box) { box->close(); },
  };
  for (const auto& close : closers) {
    QString title, button;
    QMessageBox::Icon icon = QMessageBox::Critical;
    auto fired = testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      icon = box->icon();
      button = box->buttons().front()->text();
      EXPECT_EQ(box->buttons().size(), 1);
      close(box);
    });
    platform::ShowInformation("18Byteの減量に成功しました。");
    EXPECT_TRUE(*fired);
    EXPECT_EQ(title, QStringLiteral("Slimora"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(button, QStringLiteral("OK"));
  }
  EXPECT_EQ(testing::VisibleTopLevels(), 1);
}

TEST_F(WindowTest, FilesDroppedOnThePaneReachTheWindow) {
  ShowActive();
  QList<QUrl> received;
  form_->OnDropFiles = [&](const QList<QUrl>& urls) { received = urls; };
  const std::string before = form_->Memo1->HeldText();
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/web/page.html"))});
  QWidget* target = form_->Memo1->viewport();
  const QPoint at(20, 20);
  QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received.front().toLocalFile(), QStringLiteral("/web/page.html"));
  EXPECT_EQ(form_->Memo1->HeldText(), before) << "not pasted as text";
}

}  // namespace
}  // namespace slimora
