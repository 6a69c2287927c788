// Feedback for work that holds the one thread for a while (a slimming of
// many megabytes): what the window shows is drawn before the work starts,
// and the busy cursor stays up until the work is over.
#pragma once

#include <QPointer>
#include <QWidget>

namespace slimora::platform {

class BusyCursor {
 public:
  // Draws `window` as it stands now (disabled buttons, a new title) and puts
  // up the busy cursor.
  explicit BusyCursor(QWidget* window);
  ~BusyCursor() { End(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  // Takes the busy cursor down before the scope ends (before a report).
  void End();

 private:
  bool up_ = false;
};

}  // namespace slimora::platform
