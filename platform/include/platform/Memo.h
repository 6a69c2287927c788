// TMemo, the multi-line text control of the class layer: the byte-exact
// pane (pane/Pane.h) under the name the forms and the window know it by.
#pragma once

#include "pane/Pane.h"
#include "platform/Controls.h"
#include "platform/Dispatch.h"

namespace slimora::platform {

class TMemo : public pane::Pane {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr) : Pane(parent) {
    connect(this, &Pane::KeepHtmlSpacesToggled, this, [this] {
      if (OnKeepHtmlSpacesClick && HasFailureTrap()) {
        Dispatch([this] { OnKeepHtmlSpacesClick(this); });
      }
    });
  }

  // The context menu's item "HTMLの表示に関わる空白を残す" was toggled; the
  // choice (KeepsHtmlSpaces) is the new one already.
  TNotifyEvent OnKeepHtmlSpacesClick;
};

}  // namespace slimora::platform
