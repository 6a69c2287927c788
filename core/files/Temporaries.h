// The new file of a replacement, made next to the file it replaces: unnamed
// where the file system can, with a hidden name of its own where not.
#pragma once

#include <sys/types.h>

#include <string>

#include "core/files/UniqueFd.h"

namespace slimora::detail {

// A new file in `folder` that has no name yet, so that nothing is left of it
// when the program is killed before it is complete, made with `mode`; none
// where the file system or the system cannot make one, or where the file
// could not be given a name later (no /proc).
UniqueFd CreateUnnamedTemporary(int folder, mode_t mode);

// A new file of a hidden name of its own in `folder`, made with `mode`; its
// name goes to `name`. None, with errno set, when none can be made.
UniqueFd CreateNamedTemporary(int folder, mode_t mode, std::string& name);

// Gives the complete unnamed file `fd` a hidden name of its own in `folder`,
// which goes to `name`. False, with errno set, when it cannot have one.
bool LinkUnnamed(int folder, int fd, std::string& name);

// The name under which this process reaches its open file `fd`.
std::string OwnDescriptorPath(int fd);

}  // namespace slimora::detail
