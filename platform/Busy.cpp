#include "platform/Busy.h"

#include <QApplication>
#include <QCursor>

namespace slimora::platform {

BusyCursor::BusyCursor(QWidget* window) {
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  up_ = true;
  if (window != nullptr) window->repaint();
  // Hands the drawing, the title and the cursor to the window system. Input
  // stays queued: no command can start in the middle of this one.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BusyCursor::End() {
  if (!up_) return;
  up_ = false;
  QApplication::restoreOverrideCursor();
}

}  // namespace slimora::platform
