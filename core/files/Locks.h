// The advisory locks under which files are read and replaced.
#pragma once

namespace slimora::detail {

// Whole-file advisory locks owned by the open file description, so that they
// conflict with every other opener, this process included: a record lock,
// which POSIX and OFD locks of others respect, and a flock(2) lock, which the
// system keeps apart from those. `type` is F_RDLCK or F_WRLCK. Returns false
// only when somebody else holds a conflicting lock of either kind; a file
// system without locking cannot have one.
bool LockWholeFile(int fd, short type);

// Drops both of LockWholeFile's locks on `fd`.
void UnlockWholeFile(int fd);

}  // namespace slimora::detail
