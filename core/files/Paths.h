// Where a path leads, judged one name at a time under the rule for links.
#pragma once

#include <string>

#include "core/files/UniqueFd.h"

namespace slimora::detail {

// A C string would silently end a name at an embedded NUL and name another
// file: such a name is refused before any call is made with it.
inline bool UsableName(const std::string& name) { return name.find('\0') == std::string::npos; }

// Where a path leads: its folder, held open, and the last name in it (which
// need not exist yet, and is no symbolic link when it does). Symbolic links
// are followed hop by hop, each only where the kernel's protected-symlinks
// rule would follow it, whether or not that rule is switched on: in a sticky
// folder that everybody may write, only a link owned by the user or by the
// folder's owner. False, with errno set, when the path leads nowhere usable.
struct Location {
  UniqueFd folder;
  std::string name;
};
bool Locate(const std::string& path, Location& location);

}  // namespace slimora::detail
