// TMemo, the multi-line text control of the class layer: the byte-exact
// pane (pane/Pane.h) under the name the forms and the window know it by.
#pragma once

#include "pane/Pane.h"

namespace slimora::platform {

class TMemo : public pane::Pane {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr) : Pane(parent) {}
};

}  // namespace slimora::platform
