/*
 * Buttons and labels for the form, built on Qt's widgets, with captions passed as UTF-8 strings. A
 * click reaches OnClick through Dispatch, which catches what the handler throws.
 */
#include "platform/Controls.h"

#include <QKeyEvent>

#include "platform/Dispatch.h"

namespace slimora::platform {

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    // A click does nothing until both a handler and a failure trap are set.
    if (OnClick && HasFailureTrap()) Dispatch([this] { OnClick(this); });
  });
}

std::string TButton::Caption() const { return text().toStdString(); }

void TButton::SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }

void TButton::SetEnabled(bool enabled) {
  QWidget* form = window();
  // Read before the disabling, which already moves the focus away.
  const bool hadFocus = form != nullptr && form->focusWidget() == this;
  setEnabled(enabled);
  // Qt would hand the focus on to the next control; the form keeps none.
  if (!enabled && hadFocus) {
    if (QWidget* focused = form->focusWidget()) focused->clearFocus();
    form->setFocus(Qt::OtherFocusReason);
  }
}

void TButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // A held key clicks once: its repeats are accepted but start no click.
    if (!event->isAutoRepeat()) animateClick();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);  // opaque, in the form's colour
  setWordWrap(false);
}

std::string TLabel::Caption() const { return text().toStdString(); }

void TLabel::SetCaption(const std::string& caption) {
  setText(QString::fromStdString(caption));
  // The size follows the text, so a longer caption is not cut at the old width.
  adjustSize();
}

}  // namespace slimora::platform
