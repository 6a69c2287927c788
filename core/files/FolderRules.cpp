/*
 * Judges an open folder by its mode, owner and inode flags, and flushes it. When the folder's
 * status cannot be read, the first two checks answer with a refusal and leave fstat's errno in
 * place.
 */
#include "core/files/FolderRules.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/files/SystemCalls.h"
#include "core/files/UniqueFd.h"

namespace slimora::detail {

bool PlantedByOthers(int folder, uid_t owner) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return true;
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  const bool planted = shared && owner != ::geteuid() && owner != info.st_uid;
  if (planted) errno = EACCES;  // as the kernel's rule refuses it
  return planted;
}

bool MayReplaceIn(int folder, const struct stat& old) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return false;
  const uid_t user = ::geteuid();
  return (info.st_mode & S_ISVTX) == 0 || user == 0 || old.st_uid == user || info.st_uid == user;
}

bool KeepsEveryName(int folder) {
  // Opened anew for reading, because `folder` may be an O_PATH descriptor, as in Paths.cpp, on
  // which neither ioctl nor fsync works.
  const UniqueFd readable(sys::OpenAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int flags = 0;
  return readable && ::ioctl(readable.Get(), FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

void FlushFolder(int folder) {
  const UniqueFd readable(sys::OpenAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable) sys::Fsync(readable.Get());
}

}  // namespace slimora::detail
