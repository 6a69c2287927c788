// Where a path leads, judged one name at a time under the rule for links.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "core/files/UniqueFd.h"

namespace slimora::detail {

// A C string would silently end a name at an embedded NUL and name another
// file: such a name is refused before any call is made with it.
inline bool UsableName(const std::string& name) { return name.find('\0') == std::string::npos; }

// A folder held open, as the path to it led there. Shared by every location
// in it while the thread keeps the folders it walked (KeepWalkedFolders).
class Folder {
 public:
  explicit Folder(UniqueFd fd) : fd_(std::move(fd)) {}
  int Get() const { return fd_.Get(); }
  // KeepsEveryName of the folder, asked once for as long as it is held: a
  // folder made append-only or immutable while a run holds it is found out
  // by the call that it refuses.
  bool KeepsEveryName() const;

 private:
  UniqueFd fd_;
  mutable signed char keepsEveryName_ = -1;  // not asked yet
};

// Where a path leads: its folder, held open, and the last name in it (which
// need not exist yet, and is no symbolic link when it does). Symbolic links
// are followed hop by hop, each only where the kernel's protected-symlinks
// rule would follow it, whether or not that rule is switched on: in a sticky
// folder that everybody may write, only a link owned by the user or by the
// folder's owner. False, with errno set, when the path leads nowhere usable.
struct Location {
  std::shared_ptr<const Folder> folder;
  std::string name;
  // Whether the name was there when it was looked at, and what it was then.
  bool exists = false;
  struct stat info {};
};
bool Locate(const std::string& path, Location& location);

// Opens what `path` leads to, as Locate finds it, with `flags` and
// O_NOFOLLOW; its folder and name go to `location`. Where the path's last
// name is no link, this is the one call that opens it. Invalid, with errno
// set, when the path leads nowhere usable or the open fails.
UniqueFd OpenLocated(const std::string& path, int flags, Location& location);

}  // namespace slimora::detail
