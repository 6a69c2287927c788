// Locks held on a file as another program would hold them, so that tests can
// see how the program meets them.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace slimora::testing {

// Holds an advisory lock on a whole file through a descriptor of its own, as
// another program would.
class ForeignLock {
 public:
  ForeignLock(const std::string& path, short type) {
    fd_ = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~ForeignLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

// Holds a flock(2) lock on a whole file through a descriptor of its own, as
// another program would.
class ForeignFlock {
 public:
  ForeignFlock(const std::string& path, int operation) {
    fd_ = ::open(path.c_str(), O_RDONLY);
    locked_ = fd_ >= 0 && ::flock(fd_, operation | LOCK_NB) == 0;
  }
  ~ForeignFlock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ForeignFlock(const ForeignFlock&) = delete;
  ForeignFlock& operator=(const ForeignFlock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

}  // namespace slimora::testing
