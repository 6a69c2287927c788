// Drives the modal boxes and dialogs that a step opens: `act` runs on the
// active modal widget from inside its event loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace slimora::testing {

// Schedules `act` for the next modal widget of class Modal to come up (polled
// every few milliseconds); the returned flag turns true once it has run.
template <class Modal = QWidget>
inline std::shared_ptr<bool> WhenModal(std::function<void(Modal* modal)> act) {
  auto fired = std::make_shared<bool>(false);
  auto timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, fired, act = std::move(act)] {
    auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget());
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    *fired = true;
    act(modal);
  });
  timer->start();
  return fired;
}

// The top-level windows still shown, so that a test can see none was left.
inline int VisibleTopLevels() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) count += widget->isVisible() ? 1 : 0;
  return count;
}

}  // namespace slimora::testing
