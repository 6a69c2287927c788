// Compiled as C++23 where the compiler offers it, for resize_and_overwrite:
// zeroing a result only to write over it costs a tenth of a slimming.
#include "core/WrittenString.h"

namespace slimora::detail {

std::string WrittenString(std::size_t capacity, FillBytes fill, void* context) {
  std::string result;
#if defined(__cpp_lib_string_resize_and_overwrite)
  result.resize_and_overwrite(capacity,
                              [&](char* bytes, std::size_t) { return fill(bytes, context); });
#else
  result.resize(capacity);
  result.resize(fill(result.data(), context));
#endif
  return result;
}

}  // namespace slimora::detail
