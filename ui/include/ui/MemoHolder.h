// The document's holder in the window: the text pane, seen by the core as a
// TextHolder. The pane knows nothing of the core; this adapter joins them.
#pragma once

#include <string>
#include <string_view>

#include "core/DocumentText.h"
#include "platform/Memo.h"

namespace slimora {

class MemoHolder : public TextHolder {
 public:
  explicit MemoHolder(platform::TMemo& memo) : memo_(memo) {}

  std::string HeldText() const override { return memo_.HeldText(); }
  bool StoreText(const char* text) override { return memo_.StoreText(text); }
  void SetRedraw(bool on) override { memo_.SetRedraw(on); }
  std::size_t HeldLength() const override { return memo_.HeldLength(); }
  bool HoldsText(std::string_view text) const override { return memo_.HoldsText(text); }
  std::size_t Capacity() const override { return memo_.Capacity(); }

 private:
  platform::TMemo& memo_;
};

}  // namespace slimora
