// The reasons given for a file that is refused by the program's own rules
// rather than by a failed call.
#pragma once

#include <sys/stat.h>

#include <cerrno>

namespace slimora::detail {

// The reason given for a file refused after the look `info` at it: EISDIR
// for a folder; none for another kind of file, which no call refused; for a
// regular file (or when the look itself failed) errno as the failed call
// left it.
inline int ReasonOfKind(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return EISDIR;
  return S_ISREG(info.st_mode) || info.st_mode == 0 ? errno : 0;
}

// The same for a file not to be replaced, where one without any write bit
// is refused as read-only.
inline int ReasonNotReplaced(const struct stat& info) {
  if (S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0) return EACCES;
  return ReasonOfKind(info);
}

}  // namespace slimora::detail
