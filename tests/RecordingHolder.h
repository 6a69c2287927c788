// A TextHolder that keeps its bytes in memory and records what it was asked.
#pragma once

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DocumentText.h"

namespace slimora::testing {

class RecordingHolder : public TextHolder {
 public:
  explicit RecordingHolder(std::string initial = "") : held_(std::move(initial)) {}

  std::string HeldText() const override { return held_; }

  bool Store(std::string&& text, std::optional<TextEncoding> encoding, Storing) override {
    const TextEncoding in = encoding ? *encoding : encoding_;
    const std::size_t length = TextEnd(text, in);
    calls_.push_back("store " + std::to_string(length));
    if (length > capacity_) return false;
    text.resize(length);
    held_ = std::move(text);
    encoding_ = in;
    return true;
  }

  TextEncoding HeldEncoding() const override { return encoding_; }

  void SetRedraw(bool on) override { calls_.push_back(on ? "redraw on" : "redraw off"); }

  std::size_t Capacity() const override { return capacity_; }

  bool Holds(std::string_view text, std::optional<TextEncoding> encoding) const override {
    // Through HeldText, so that a holder whose reads fail fails here too.
    return (!encoding || *encoding == encoding_) && HeldText() == text;
  }

  const std::string& held() const { return held_; }
  const std::vector<std::string>& calls() const { return calls_; }
  // The encoding the last load stored the text in.
  TextEncoding encoding() const { return encoding_; }
  void set_encoding(TextEncoding encoding) { encoding_ = encoding; }
  void set_capacity(std::size_t capacity) { capacity_ = capacity; }

 private:
  std::string held_;
  std::vector<std::string> calls_;
  TextEncoding encoding_ = TextEncoding::ShiftJis;
  std::size_t capacity_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace slimora::testing
