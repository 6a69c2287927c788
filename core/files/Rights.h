// The rights a new file gets: those of the file it replaces, or a backup's
// own.
#pragma once

#include <sys/stat.h>

#include <string>

namespace slimora::detail {

// The permission bits for the backup of the document that `path` leads to
// (under the link rule of Locate): reading and writing for the user, who
// owns the backup, and for the document's group and others no more than the
// document grants them; 0600 when the document's rights cannot be had.
mode_t BackupMode(const std::string& path);

// The old file `from`'s owner, mode, ACL and extended attributes, as looked
// at in `old`, on the new file `to`; `fileName` names the old file in the
// libraries' messages. Where the file system has no ACLs or attributes, the
// old file had none to lose; attributes that only root may set are left out
// for other users, as copying tools do. Any other failure is false: the save
// must not loosen the file's rights or drop what it carries.
bool TakeOverRights(const std::string& fileName, int from, int to, const struct stat& old);

}  // namespace slimora::detail
