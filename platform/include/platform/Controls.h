// The buttons and labels of a form, with the properties the program uses.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <functional>
#include <string>

namespace slimora::platform {

// A click handler: a member function of the form, called through the
// application's failure trap with the control as sender.
using TNotifyEvent = std::function<void(QObject* sender)>;

class TButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TButton(QWidget* parent = nullptr);

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  bool Enabled() const { return isEnabled(); }
  // Disabling the button that has the focus leaves the form with no focused
  // control; enabling does not give the focus back.
  void SetEnabled(bool enabled);

  TNotifyEvent OnClick;

 protected:
  // Enter clicks the focused button, as Space does.
  void keyPressEvent(QKeyEvent* event) override;
};

// A caption that sizes itself to its text (AutoSize) and takes no focus.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent = nullptr);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
};

}  // namespace slimora::platform
