#include "core/files/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

#include "core/files/SystemCalls.h"

namespace slimora::detail {

void UniqueFd::Reset() noexcept {
  const int reason = errno;
  Close();
  errno = reason;
}

bool UniqueFd::Close() noexcept {
  const int fd = Release();
  // Don't retry close on EINTR: the descriptor is gone.
  return fd < 0 || sys::Close(fd) == 0;
}

}  // namespace slimora::detail
