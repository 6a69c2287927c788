// The document's holder in the window: the text pane, seen by the core as a
// TextHolder. The pane reads its bytes in the core's encodings but knows no
// holder; this adapter joins them.
#pragma once

#include <string>
#include <string_view>

#include "core/DocumentText.h"
#include "core/Encoding.h"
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
  bool StoreTextIn(const char* text, TextEncoding encoding) override {
    return memo_.StoreText(text, encoding);
  }
  bool HoldsTextIn(std::string_view text, TextEncoding encoding) const override {
    return memo_.HoldsText(text, encoding);
  }
  bool TakeText(std::string&& text) override {
    return memo_.StoreText(std::move(text), memo_.Encoding());
  }
  bool TakeTextIn(std::string&& text, TextEncoding encoding) override {
    return memo_.StoreText(std::move(text), encoding);
  }
  bool LoadTextIn(std::string&& text, TextEncoding encoding) override {
    return memo_.LoadText(std::move(text), encoding);
  }

 private:
  platform::TMemo& memo_;
};

}  // namespace slimora
