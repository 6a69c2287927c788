// The document's holder in the window: the text pane, seen by the core as a
// TextHolder. The pane reads its bytes in the core's encodings but knows no
// holder; this adapter joins them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/DocumentText.h"
#include "core/Encoding.h"
#include "platform/Memo.h"

namespace slimora {

class MemoHolder : public TextHolder {
 public:
  explicit MemoHolder(platform::TMemo& memo) : memo_(memo) {}

  bool Store(std::string&& text, std::optional<TextEncoding> encoding, Storing storing) override {
    const TextEncoding in = encoding ? *encoding : memo_.Encoding();
    if (storing == Storing::kLoad) return memo_.LoadText(std::move(text), in);
    return memo_.StoreText(std::move(text), in);
  }
  std::string HeldText() const override { return memo_.HeldText(); }
  std::optional<std::string_view> HeldBytes() const override { return memo_.HeldBytes(); }
  std::size_t HeldLength() const override { return memo_.HeldLength(); }
  bool Holds(std::string_view text, std::optional<TextEncoding> encoding) const override {
    return encoding ? memo_.HoldsText(text, *encoding) : memo_.HoldsText(text);
  }
  TextEncoding HeldEncoding() const override { return memo_.Encoding(); }
  // The pane's undo and redo, which a load empties.
  bool KeepsHistory() const override { return true; }
  void SetRedraw(bool on) override { memo_.SetRedraw(on); }
  std::size_t Capacity() const override { return memo_.Capacity(); }

 private:
  platform::TMemo& memo_;
};

}  // namespace slimora
