// Realistic input for the benchmarks: indented Shift_JIS HTML with Japanese
// text, runs of 2 to 8 spaces, LF line breaks.
#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "core/DocumentText.h"

namespace slimora::bench {

// Appends one line; the generator is seeded, so every run sees the same text.
inline void AppendLine(std::mt19937& random, std::string& out) {
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto spaces = [&] { out.append(static_cast<std::size_t>(pick(2, 8)), ' '); };
  auto japanese = [&](int characters) {
    for (int i = 0; i < characters; ++i) {
      if (pick(0, 2) == 0) {  // hiragana
        out += '\x82';
        out += static_cast<char>(pick(0x9F, 0xF1));
      } else {  // kanji of the first level, rows that are full
        out += static_cast<char>(pick(0x89, 0x97));
        const int trail = pick(0x40, 0xFB);
        out += static_cast<char>(trail == 0x7F ? 0x80 : trail);
      }
    }
  };
  static const char* const kTags[] = {"p", "li", "td", "div", "span", "h2"};
  const char* tag = kTags[pick(0, 5)];
  spaces();
  out += "<";
  out += tag;
  if (pick(0, 2) == 0) out += " class=\"note\"";
  out += ">";
  japanese(pick(4, 20));
  if (pick(0, 1) == 0) {
    spaces();
    out += "<a href=\"page.html\">";
    japanese(pick(2, 6));
    out += "</a>";
  }
  if (pick(0, 3) == 0) spaces();
  out += "</";
  out += tag;
  out += ">\n";
}

inline std::string SampleHtml(std::size_t size) {
  std::mt19937 random(932);
  std::string html;
  html.reserve(size + 256);
  while (html.size() < size) AppendLine(random, html);
  return html;
}

// Holds the text in a plain string, as a stand-in for the window's pane.
class StringHolder : public TextHolder {
 public:
  std::string HeldText() const override { return text_; }
  bool Store(std::string&& text, std::optional<TextEncoding> encoding, Storing) override {
    if (encoding) encoding_ = *encoding;
    text.resize(TextEnd(text, encoding_));
    text_ = std::move(text);
    return true;
  }
  void SetRedraw(bool) override {}
  std::size_t HeldLength() const override { return text_.size(); }
  TextEncoding HeldEncoding() const override { return encoding_; }

 private:
  std::string text_;
  TextEncoding encoding_ = TextEncoding::ShiftJis;
};

}  // namespace slimora::bench
