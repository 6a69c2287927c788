/*
 * Takes the record lock first and then the flock lock, waiting for neither, and drops them in the
 * same order.
 */
#include "core/files/Locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace slimora::detail {

bool LockWholeFile(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  // Other errors, such as a file system without record locks, still go on to flock.
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) return false;
  const int operation = (type == F_RDLCK ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int locked;
  do {
    locked = ::flock(fd, operation);
  } while (locked != 0 && errno == EINTR);
  return locked == 0 || errno != EWOULDBLOCK;
}

void UnlockWholeFile(int fd) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  ::fcntl(fd, F_OFD_SETLK, &lock);
  while (::flock(fd, LOCK_UN) != 0 && errno == EINTR) {
  }
}

}  // namespace slimora::detail
