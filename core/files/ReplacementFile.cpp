#include "core/files/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "core/Failures.h"
#include "core/files/FolderRules.h"
#include "core/files/InPlace.h"
#include "core/files/Locks.h"
#include "core/files/Refusals.h"
#include "core/files/Rights.h"
#include "core/files/SystemCalls.h"
#include "core/files/Temporaries.h"

namespace slimora::detail {
namespace {

// Writes all of `bytes` at the file's position; false when the file takes
// fewer.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = sys::Write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, whose default
// action ends the process with the unsaved text. Ignored, the write fails with
// EFBIG and the save reports it like a full disk. A handler that the program
// installed itself is left alone.
void IgnoreFileSizeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
  if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

ReplacementFile::ReplacementFile(const std::string& fileName, bool flush,
                                 std::optional<mode_t> ownMode)
    : fileName_(fileName), flush_(flush) {
  IgnoreFileSizeSignal();
  if (!UsableName(fileName)) throw EFCreateError(fileName, EINVAL);
  if (!Locate(fileName, target_)) throw EFCreateError(fileName);
  const int folder = target_.folder->Get();
  const char* name = target_.name.c_str();
  const bool keepsNames = target_.folder->KeepsEveryName();

  // As the name was when it was located.
  struct stat old = target_.info;
  const bool exists = target_.exists;
  replaces_ = exists;
  // Such a folder's files can still be written in place, but a new file or
  // a backup needs a name of its own there.
  if (keepsNames && (!exists || ownMode)) throw EFCreateError(fileName, EPERM);
  if (exists) {
    // A read-only file stays read-only also for root, who passes every
    // permission check: no write bit at all means no replacement.
    if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
        ::faccessat(folder, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      throw EFCreateError(fileName, ReasonNotReplaced(old));
    }
    if (!MayReplaceIn(folder, old)) throw EFCreateError(fileName, EPERM);
    oldFd_ = UniqueFd(
        sys::OpenAt(folder, name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    // The rights to take over are those of the file now open, whatever
    // happened to the name since it was looked at. A file of the user's own
    // is written where others may leave a file of the name it will have (a
    // backup next to a document in /tmp): as the kernel's protected-regular
    // rule has it, whatever the system's setting and also for root, only a
    // file of the user or of the folder's owner is replaced there.
    if (!oldFd_ || ::fstat(oldFd_.Get(), &old) != 0 || !S_ISREG(old.st_mode) ||
        (ownMode && PlantedByOthers(folder, old.st_uid)) || !LockWholeFile(oldFd_.Get(), F_WRLCK)) {
      throw EFCreateError(fileName, ReasonNotReplaced(old));
    }
  }
  if (keepsNames) {
    inPlace_ = true;
    return;
  }

  // A new file gets the rights any new file gets there (the umask, or the
  // folder's default ACL), within those asked for; a replacement starts
  // private and takes the old file's rights below, unless the file is to be
  // the user's own.
  const mode_t createMode = ownMode ? (*ownMode & 0777) : exists ? 0600 : 0666;
  fd_ = CreateUnnamedTemporary(folder, createMode);
  unnamed_ = static_cast<bool>(fd_);
  if (!unnamed_) fd_ = CreateNamedTemporary(folder, createMode, temporary_);
  if (!fd_) {
    // The folder refuses the user a new file, but the file itself is open
    // for writing under the lock: it is written in place, as an editor
    // would. A read-only mount has refused the file above already, and a
    // backup is always a new file.
    if (exists && !ownMode && (errno == EACCES || errno == EPERM)) {
      inPlace_ = true;
      return;
    }
    throw EFCreateError(fileName);
  }
  if (exists && !ownMode && !TakeOverRights(fileName_, oldFd_.Get(), fd_.Get(), old)) {
    Discard();
    throw EFCreateError(fileName);
  }
  // An unnamed file cannot be opened by anybody else before it is complete;
  // one with a name of its own is locked against readers until it is.
  if (!unnamed_) LockWholeFile(fd_.Get(), F_WRLCK);
  if (flush_) {
    block_.reset(static_cast<char*>(std::aligned_alloc(kDirectAlignment, kDirectBlock)));
    const int flags = ::fcntl(fd_.Get(), F_GETFL);
    direct_ = block_ != nullptr && flags >= 0 && ::fcntl(fd_.Get(), F_SETFL, flags | O_DIRECT) == 0;
  }
}

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() noexcept {
  // An unnamed file goes with its last descriptor.
  fd_.Reset();
  if (!temporary_.empty()) {
    sys::UnlinkAt(target_.folder->Get(), temporary_.c_str(), 0);
    temporary_.clear();
  }
  oldFd_.Reset();
}

void ReplacementFile::Write(std::string_view bytes) {
  // Nothing of the old file changes before Commit: not before a backup is
  // written, nor for an output found to be wrong midway (a NUL in a later
  // piece).
  if (inPlace_) {
    pending_.append(bytes);
    return;
  }
  if (!direct_) {
    if (!WriteAll(fd_.Get(), bytes)) throw EWriteError();
    return;
  }
  while (!bytes.empty()) {
    const std::size_t taken = std::min(bytes.size(), kDirectBlock - gathered_);
    std::memcpy(block_.get() + gathered_, bytes.data(), taken);
    gathered_ += taken;
    bytes.remove_prefix(taken);
    if (gathered_ == kDirectBlock) WriteBlock();
  }
}

void ReplacementFile::WriteBlock() {
  std::string_view block(block_.get(), gathered_);
  gathered_ = 0;
  while (direct_ && block.size() >= kDirectAlignment) {
    const std::size_t whole = block.size() - block.size() % kDirectAlignment;
    const ssize_t written = sys::Write(fd_.Get(), block.data(), whole);
    if (written < 0 && errno == EINTR) continue;
    // Refused (the file system's blocks are larger, or it takes no direct
    // writes after all) or cut short: the rest goes the usual way, which
    // tells a full disk from the rest.
    if (written <= 0 || static_cast<std::size_t>(written) % kDirectAlignment != 0) {
      if (written > 0) block.remove_prefix(static_cast<std::size_t>(written));
      StopDirect();
      break;
    }
    block.remove_prefix(static_cast<std::size_t>(written));
  }
  if (!block.empty()) {
    StopDirect();
    if (!WriteAll(fd_.Get(), block)) throw EWriteError();
  }
}

void ReplacementFile::StopDirect() noexcept {
  if (!direct_) return;
  direct_ = false;
  const int flags = ::fcntl(fd_.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd_.Get(), F_SETFL, flags & ~O_DIRECT);
}

void ReplacementFile::Commit(std::string_view last) {
  if (inPlace_) {
    if (pending_.empty()) {
      WriteInPlace(std::move(oldFd_), last, flush_);
    } else {
      pending_.append(last);
      WriteInPlace(std::move(oldFd_), pending_, flush_);
    }
    return;
  }
  Write(last);
  if (gathered_ != 0) WriteBlock();
  if (flush_ && sys::Fsync(fd_.Get()) != 0) throw EWriteError();
  const int folder = target_.folder->Get();
  if (unnamed_ && !replaces_ && LinkAsTarget()) {
    if (flush_) FlushFolder(folder);
    return;
  }
  if (unnamed_ && !LinkUnnamed(folder, fd_.Get(), temporary_)) throw EWriteError();
  if (!fd_.Close()) throw EWriteError();
  if (sys::RenameAt(folder, temporary_.c_str(), folder, target_.name.c_str()) != 0) {
    // Not allowed to replace the file there: it cannot be replaced, which is
    // no write that failed.
    if (errno == EPERM || errno == EACCES) throw EFCreateError(fileName_);
    throw EWriteError();
  }
  temporary_.clear();
  if (flush_) FlushFolder(folder);
  oldFd_.Reset();
}

// Where there was no file to replace, the complete unnamed file takes the
// target's name itself: no rename is needed, so no name of its own is left
// behind by a kill at any moment. False, with the file still unnamed, when
// that name cannot be had so (somebody made a file of it meanwhile): the
// file then replaces it the usual way.
bool ReplacementFile::LinkAsTarget() {
  const int folder = target_.folder->Get();
  struct stat own {};
  if (::fstat(fd_.Get(), &own) != 0 ||
      sys::LinkAt(AT_FDCWD, OwnDescriptorPath(fd_.Get()).c_str(), folder, target_.name.c_str(),
                  AT_SYMLINK_FOLLOW) != 0) {
    return false;
  }
  if (!fd_.Close()) {
    // Bytes may be missing (a network file system tells on close): the name
    // goes again, as long as it still names this file.
    struct stat named {};
    if (::fstatat(folder, target_.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == own.st_dev && named.st_ino == own.st_ino) {
      sys::UnlinkAt(folder, target_.name.c_str(), 0);
    }
    throw EWriteError();
  }
  return true;
}

}  // namespace slimora::detail
