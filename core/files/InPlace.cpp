#include "core/files/InPlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "core/Failures.h"
#include "core/files/SystemCalls.h"

namespace slimora::detail {

// The reservation goes through fallocate(2) itself: where the file system has
// no such call, posix_fallocate would reserve the room by writing into the
// file; this goes on without a reservation then.
void WriteInPlace(UniqueFd file, std::string_view bytes, bool flush) {
  const int fd = file.Get();
  struct stat before {};
  if (::fstat(fd, &before) != 0) throw EWriteError();
  const auto size = static_cast<off_t>(bytes.size());
  int reserved = 0;
  if (size > 0) {
    do {
      reserved = sys::Fallocate(fd, 0, 0, size);
    } while (reserved != 0 && errno == EINTR);
  }
  // A reservation, whole or failed partway, may have lengthened the file:
  // when nothing comes of it, the file gets its old length back, and errno
  // stays the failed call's.
  const auto restoreLength = [&] {
    const int reason = errno;
    struct stat after {};
    if (::fstat(fd, &after) == 0 && after.st_size != before.st_size) {
      [[maybe_unused]] const int ignored = sys::Ftruncate(fd, before.st_size);
    }
    errno = reason;
  };
  if (reserved != 0 && errno != EOPNOTSUPP && errno != EINVAL) {
    restoreLength();
    throw EWriteError();
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t written =
        sys::Pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // Before the first byte, the file is as it was; later, it is partly
      // written either way.
      if (done == 0) restoreLength();
      throw EWriteError();
    }
    done += static_cast<std::size_t>(written);
  }
  if (sys::Ftruncate(fd, size) != 0) throw EWriteError();
  if (flush && sys::Fsync(fd) != 0) throw EWriteError();
  // Also without a flush, a close that tells of lost bytes (a network file
  // system) fails the write.
  if (!file.Close()) throw EWriteError();
}

}  // namespace slimora::detail
