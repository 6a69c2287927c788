// The system calls by which the file layer changes files and moves their
// bytes, each through one inline function here, so that a test can make any
// one of them fail. In the program they are the system's calls themselves,
// with nothing in between; only a build with SLIMORA_FILE_FAULTS (the fault
// tests' copy of the layer, tests/FileFaultsTest.cpp) asks first whether a
// test has planned a failure, and fails the call with that errno instead of
// making it. The layer's looks at files (fstat, fstatat, faccessat,
// readlinkat, the flags and lock calls) go to the system directly.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace slimora::detail::sys {

// The kinds of call a test can make fail. An open that makes a file counts
// apart from the others, and one that makes an unnamed file apart again, so
// that a test can take either way away as a file system or a folder would.
enum class Call {
  kOpen,         // open, openat of what is there
  kCreate,       // openat with O_CREAT
  kOpenUnnamed,  // openat with O_TMPFILE
  kRead,
  kWrite,
  kPwrite,
  kFsync,
  kRename,
  kLink,
  kUnlink,
  kClose,
  kMkdir,
  kFtruncate,
  kFallocate,
  kFchmod,
  kFchown,
};

#ifdef SLIMORA_FILE_FAULTS
// Calls of kind `call` fail with `reason` once `passing` of them have gone
// through, `times` of them. For tests that run on one thread.
inline constexpr int kEveryCall = -1;
void PlanFault(Call call, int reason, int passing = 0, int times = kEveryCall) noexcept;
// Every planned failure goes; calls go through again.
void ClearFaults() noexcept;
// The errno that this call of kind `call` fails with; 0 when it is to be made.
int PlannedFault(Call call) noexcept;
#endif

// Makes `real`, a call of kind `call`, unless a failure is planned for it.
template <class Real>
inline auto Through([[maybe_unused]] Call call, Real real) {
#ifdef SLIMORA_FILE_FAULTS
  if (const int reason = PlannedFault(call); reason != 0) {
    errno = reason;
    return decltype(real())(-1);
  }
#endif
  return real();
}

inline int Open(const char* path, int flags) {
  return Through(Call::kOpen, [&] { return ::open(path, flags); });
}

inline int OpenAt(int folder, const char* name, int flags, mode_t mode = 0) {
  const Call call = (flags & O_TMPFILE) == O_TMPFILE ? Call::kOpenUnnamed
                    : (flags & O_CREAT) != 0         ? Call::kCreate
                                                     : Call::kOpen;
  return Through(call, [&] { return ::openat(folder, name, flags, mode); });
}

inline ssize_t Read(int fd, void* to, std::size_t size) {
  return Through(Call::kRead, [&] { return ::read(fd, to, size); });
}

inline ssize_t Write(int fd, const void* bytes, std::size_t size) {
  return Through(Call::kWrite, [&] { return ::write(fd, bytes, size); });
}

inline ssize_t Pwrite(int fd, const void* bytes, std::size_t size, off_t at) {
  return Through(Call::kPwrite, [&] { return ::pwrite(fd, bytes, size, at); });
}

inline int Fsync(int fd) {
  return Through(Call::kFsync, [&] { return ::fsync(fd); });
}

inline int RenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
  return Through(Call::kRename, [&] { return ::renameat(fromFolder, from, toFolder, to); });
}

inline int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  return Through(Call::kLink, [&] { return ::linkat(fromFolder, from, toFolder, to, flags); });
}

inline int UnlinkAt(int folder, const char* name, int flags) {
  return Through(Call::kUnlink, [&] { return ::unlinkat(folder, name, flags); });
}

// A close that fails has still let go of the descriptor, as the system's
// does: a planned failure comes after the real close.
inline int Close(int fd) {
  const int closed = ::close(fd);
  return closed != 0 ? closed : Through(Call::kClose, [] { return 0; });
}

inline int MkdirAt(int folder, const char* name, mode_t mode) {
  return Through(Call::kMkdir, [&] { return ::mkdirat(folder, name, mode); });
}

inline int Ftruncate(int fd, off_t size) {
  return Through(Call::kFtruncate, [&] { return ::ftruncate(fd, size); });
}

inline int Fallocate(int fd, int mode, off_t at, off_t size) {
  return Through(Call::kFallocate, [&] { return ::fallocate(fd, mode, at, size); });
}

inline int Fchmod(int fd, mode_t mode) {
  return Through(Call::kFchmod, [&] { return ::fchmod(fd, mode); });
}

inline int Fchown(int fd, uid_t owner, gid_t group) {
  return Through(Call::kFchown, [&] { return ::fchown(fd, owner, group); });
}

}  // namespace slimora::detail::sys
