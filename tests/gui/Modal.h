// Drives the modal boxes and dialogs that a step opens: `act` runs on the
// active modal widget from inside its event loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace slimora::testing {

// Where a wait was asked for, named in its failure: a default argument
// `CallSite where = {}` takes the caller's file and line. (The linter's clang
// has no std::source_location yet.)
struct CallSite {
  CallSite(const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : file(file), line(line) {}
  const char* file;
  int line;
};

namespace detail {

// The waits of the running test. A wait belongs to the test, not to the
// handle WhenModal returns: a wait made inside another's `act` (a box that
// the dialog's answer opens) drops its handle at once and must live on. When
// the test ends, every wait still open is stopped, so that its timer cannot
// fire into the next test, and fails the test with what it waited for.
class ModalWaits : public ::testing::EmptyTestEventListener {
 public:
  struct Wait {
    QTimer timer;
    std::shared_ptr<bool> fired = std::make_shared<bool>(false);
    std::string what;
    CallSite where;
  };

  // The one instance, made and handed to GoogleTest (which owns its
  // listeners) on first use, so that every binary using these helpers has it.
  static ModalWaits& Instance() {
    static ModalWaits* const instance = [] {
      auto* waits = new ModalWaits;
      ::testing::UnitTest::GetInstance()->listeners().Append(waits);
      return waits;
    }();
    return *instance;
  }

  Wait& Add(std::string what, CallSite where) {
    Wait& wait = *waits_.emplace_back(std::make_unique<Wait>());
    wait.what = std::move(what);
    wait.where = where;
    return wait;
  }

  // Runs before the result of the test is printed, so the failures count.
  void OnTestEnd(const ::testing::TestInfo& /*test*/) override {
    std::vector<std::unique_ptr<Wait>> ended;
    ended.swap(waits_);
    for (const std::unique_ptr<Wait>& wait : ended) {
      wait->timer.stop();
      if (!*wait->fired) {
        ADD_FAILURE_AT(wait->where.file, wait->where.line) << "no " << wait->what << " came up";
      }
    }
  }

 private:
  std::vector<std::unique_ptr<Wait>> waits_;
};

}  // namespace detail

// Schedules `act` for the next modal widget of class Modal to come up (polled
// every few milliseconds); the returned flag turns true once it has run.
// `what` names the box or dialog in the failure when it never comes up; the
// wait ends with the test either way.
template <class Modal = QWidget>
inline std::shared_ptr<bool> WhenModal(std::function<void(Modal* modal)> act, std::string what = {},
                                       CallSite where = {}) {
  if (what.empty()) what = Modal::staticMetaObject.className();
  detail::ModalWaits::Wait& wait = detail::ModalWaits::Instance().Add(std::move(what), where);
  QTimer* timer = &wait.timer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, fired = wait.fired, act = std::move(act)] {
                     auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget());
                     if (modal == nullptr || !modal->isVisible()) return;
                     timer->stop();
                     *fired = true;
                     act(modal);
                   });
  timer->start();
  return wait.fired;
}

// Enters `name` (a full path, or a name in the dialog's folder) in the file
// dialog's name field, as typing it would. selectFile() alone is not enough:
// it leaves the field as it is while the field has the keyboard focus, which
// the dialog takes once the window system activates it. The dialog would then
// hold its folder, and accepting would only open that folder.
inline void EnterFileName(QFileDialog* dialog, const QString& name) {
  dialog->selectFile(name);
  if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    field->setText(QFileInfo(name).fileName());
  }
}

// Enters `name` and confirms the dialog. A dialog that stays open fails the
// test and is cancelled, so that the step that opened it returns.
inline void ChooseFile(QFileDialog* dialog, const QString& name) {
  EnterFileName(dialog, name);
  QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  if (dialog->isVisible()) {
    ADD_FAILURE() << "the file dialog did not take " << name.toStdString() << "; it holds "
                  << dialog->selectedFiles().join(u", ").toStdString();
    dialog->reject();
  }
}

// The top-level windows still shown, so that a test can see none was left.
inline int VisibleTopLevels() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) count += widget->isVisible() ? 1 : 0;
  return count;
}

}  // namespace slimora::testing
