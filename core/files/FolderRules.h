// What a folder allows: who may leave or replace a name in it, and whether it
// keeps every name it has.
#pragma once

#include <sys/stat.h>

namespace slimora::detail {

// Whether an entry of `folder` owned by `owner` may have been planted there by
// somebody else: in a sticky folder that everybody may write, anybody can
// leave a name for another user's program to come across, and only what
// belongs to the user or to the folder's owner is to be trusted. Sets errno to
// EACCES when it may, as the kernel's rule refuses it.
bool PlantedByOthers(int folder, uid_t owner);

// Whether a file may be renamed over `old` in `folder`: in a sticky folder
// only its owner, the folder's owner and a privileged user may. Known before
// anything is written, so that such a save fails as one that cannot replace
// the file.
bool MayReplaceIn(int folder, const struct stat& old);

// Whether the file system keeps every name in `folder` (append-only or
// immutable): a file there can be neither replaced nor renamed into place,
// and a temporary given a name there could not be removed again. Asked before
// anything is made; a folder whose flags cannot be read is taken as it comes.
bool KeepsEveryName(int folder);

// Best effort: makes a new name in `folder` itself durable.
void FlushFolder(int folder);

}  // namespace slimora::detail
