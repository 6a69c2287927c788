// Compiled as C++23 where the compiler offers it, for resize_and_overwrite:
// zeroing a result only to write over it costs a tenth of a slimming.
#include "core/WrittenString.h"

#include <sys/mman.h>

#include <cstdint>

namespace slimora::detail {
namespace {

// A large string's memory is asked for in huge pages, where the system
// gives them on request: its 4 KiB pages would each cost a page fault when
// first written, a quarter of the time of reading a large file. Only the
// whole huge pages inside it are asked for, and only before they are
// written.
void AskForHugePages(char* bytes, std::size_t size) noexcept {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (size < 4 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(bytes);
  const std::uintptr_t from = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = (start + size) & ~(kHugePage - 1);
  // Merely advice: where it is not taken, the pages are as they would be.
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace

std::string WrittenString(std::size_t capacity, FillBytes fill, void* context) {
  std::string result;
#if defined(__cpp_lib_string_resize_and_overwrite)
  result.resize_and_overwrite(capacity, [&](char* bytes, std::size_t) {
    AskForHugePages(bytes, capacity);
    return fill(bytes, context);
  });
#else
  result.reserve(capacity);
  AskForHugePages(result.data(), capacity);
  result.resize(capacity);
  result.resize(fill(result.data(), context));
#endif
  return result;
}

}  // namespace slimora::detail
