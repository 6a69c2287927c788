// The window with its four buttons, and answers to the dialogs and boxes that
// they open, for the tests of the commands and of the encodings through them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "platform/Controls.h"
#include "tests/TempFolder.h"
#include "tests/gui/MainWindow.h"
#include "tests/gui/Modal.h"

namespace slimora::testing {

// What a box showed, and how it was answered.
struct Box {
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  bool yesIsDefault = false;
  bool strengthButtonsEnabled = true;
  std::string windowTitle;
};

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(form_.ShowActive()); }
  void TearDown() override {
    form_.Close();
    EXPECT_EQ(VisibleTopLevels(), 0) << "a dialog or box was left open";
  }

  // The next file dialog gets the full `path` in its file-name field and is
  // confirmed; `next` is scheduled before, for a box that the confirmation opens.
  std::shared_ptr<bool> ConfirmFile(const std::string& path, std::function<void()> next = {},
                                    CallSite where = {}) {
    return WhenModal<QFileDialog>(
        [path, next = std::move(next)](QFileDialog* dialog) {
          if (next) next();
          ChooseFile(dialog, QString::fromStdString(path));
        },
        "file dialog to confirm " + path, where);
  }

  std::shared_ptr<bool> CancelFile(CallSite where = {}) {
    return WhenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); },
                                  "file dialog to cancel", where);
  }

  // The next box is read into `seen` and answered with the button `answer`;
  // `next` is scheduled before, for a box that the answer opens.
  std::shared_ptr<bool> AnswerBox(Box& seen, QMessageBox::StandardButton answer = QMessageBox::Ok,
                                  std::function<void()> next = {}, CallSite where = {}) {
    auto answerIt = [this, &seen, answer, next = std::move(next)](QMessageBox* box) {
      seen.text = box->text();
      seen.title = box->windowTitle();
      seen.icon = box->icon();
      for (QAbstractButton* button : box->buttons()) seen.buttons.append(button->text());
      seen.yesIsDefault =
          box->defaultButton() != nullptr && box->defaultButton() == box->button(QMessageBox::Yes);
      seen.strengthButtonsEnabled = form_->Button2->isEnabled() || form_->Button3->isEnabled();
      seen.windowTitle = form_->Caption();
      QAbstractButton* button = box->button(answer);
      if (button == nullptr) button = box->buttons().front();
      if (next) next();
      QTest::mouseClick(button, Qt::LeftButton);
    };
    return WhenModal<QMessageBox>(answerIt, "message box to answer", where);
  }

  void Click(platform::TButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  std::string Held() const { return form_->Memo1->HeldText(); }

  void Open(const std::string& path) {
    auto confirmed = ConfirmFile(path);
    Click(form_->Button1);
    ASSERT_TRUE(*confirmed);
  }

  void Drop(const QList<QUrl>& urls, QWidget* target) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  }

  TempFolder folder_;
  MainWindow form_;
};

}  // namespace slimora::testing
