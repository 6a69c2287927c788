// The byte values that begin a double-byte character in the document's code
// page. Built once at start-up and only read afterwards.
#pragma once

#include <array>
#include <initializer_list>
#include <utility>

namespace slimora {

class LeadByteSet {
 public:
  // An empty set: every byte is a character of its own.
  LeadByteSet() = default;

  // The lead bytes of code page 932 (Shift_JIS), the program's document code page.
  static LeadByteSet CodePage932();

  // A set made of inclusive ranges of byte values.
  static LeadByteSet FromRanges(
      std::initializer_list<std::pair<unsigned char, unsigned char>> ranges);

  bool Contains(unsigned char byte) const noexcept { return member_[byte]; }
  bool Empty() const noexcept { return count_ == 0; }

  // One entry per byte value, true for the lead bytes: for the wide scans.
  const bool* Members() const noexcept { return member_.data(); }

 private:
  std::array<bool, 256> member_{};
  int count_ = 0;
};

}  // namespace slimora
