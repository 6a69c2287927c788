// The window a test drives, made the program's Form1 for as long as it lives,
// as the start-up block makes it. Form1 goes with it, so that a test that
// failed half-way leaves no dangling window there for the next one.
#pragma once

#include <QApplication>
#include <QTest>
#include <memory>

#include "ui/Unit1.h"

namespace slimora::testing {

class MainWindow {
 public:
  MainWindow() : form_(std::make_unique<TForm1>()) { Form1 = form_.get(); }
  ~MainWindow() { Close(); }
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  TForm1* get() const { return form_.get(); }
  TForm1* operator->() const { return form_.get(); }

  // Shows it as the main window; whether it became the active one.
  [[nodiscard]] bool ShowActive() const {
    form_->ShowAsMainForm();
    QApplication::setActiveWindow(form_.get());
    return QTest::qWaitForWindowActive(form_.get());
  }

  // A new window in place of this one, as the next run of the program makes
  // it (shown again by ShowActive).
  void Renew() {
    Close();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
  }

  // Destroys the window, as the end of the program does.
  void Close() {
    form_.reset();
    Form1 = nullptr;
  }

 private:
  std::unique_ptr<TForm1> form_;
};

}  // namespace slimora::testing
