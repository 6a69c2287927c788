// Strings made by writing their bytes straight into them, without zeroing
// them first where the standard library allows that.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

namespace slimora::detail {

// A string of the count of bytes that `fill(bytes, context)` returns, after
// it has written them to `bytes`, which has room for `capacity` bytes.
using FillBytes = std::size_t (*)(char* bytes, void* context) noexcept;
std::string WrittenString(std::size_t capacity, FillBytes fill, void* context);

// The same with any callable `fill(char* bytes) -> std::size_t`, which must
// not throw.
template <class Fill>
std::string WrittenString(std::size_t capacity, Fill&& fill) {
  using Callable = std::remove_reference_t<Fill>;
  static_assert(std::is_nothrow_invocable_r_v<std::size_t, Callable&, char*>);
  return WrittenString(
      capacity,
      [](char* bytes, void* context) noexcept { return (*static_cast<Callable*>(context))(bytes); },
      const_cast<void*>(static_cast<const void*>(&fill)));
}

}  // namespace slimora::detail
