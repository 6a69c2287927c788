/*
 * Builds sets of lead bytes from inclusive ranges, keeping a membership table and a count of
 * distinct members in step even where ranges overlap.
 */
#include "core/LeadByteSet.h"

namespace slimora {

LeadByteSet LeadByteSet::CodePage932() { return FromRanges({{0x81, 0x9F}, {0xE0, 0xFC}}); }

LeadByteSet LeadByteSet::FromRanges(
    std::initializer_list<std::pair<unsigned char, unsigned char>> ranges) {
  LeadByteSet set;
  for (const auto& [first, last] : ranges) {
    // An int counter lets a range ending at 0xFF finish, where an unsigned char would wrap to 0.
    for (int byte = first; byte <= last; ++byte) {
      if (!set.member_[byte]) {
        set.member_[byte] = true;
        ++set.count_;
      }
    }
  }
  return set;
}

}  // namespace slimora
