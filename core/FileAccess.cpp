#include "core/FileAccess.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/DocumentText.h"
#include "core/Failures.h"
#include "core/FileBytes.h"

namespace slimora::detail {
namespace {

constexpr std::size_t kMaxDocument = std::numeric_limits<std::int32_t>::max();
constexpr int kMaxLinkHops = 40;

// A C string would silently end a name at an embedded NUL and name another file.
bool UsableName(const std::string& name) { return name.find('\0') == std::string::npos; }

// Leaves errno as it was, so that a failure reported after the close still
// gives the reason of the call that failed.
void CloseQuietly(int fd) noexcept {
  const int reason = errno;
  if (fd >= 0) ::close(fd);  // Don't retry close on EINTR: the descriptor is gone.
  errno = reason;
}

// The reason given for a file refused after the look `info` at it: EISDIR
// for a folder; none for another kind of file, which no call refused; for a
// regular file (or when the look itself failed) errno as the failed call
// left it.
int ReasonOfKind(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return EISDIR;
  return S_ISREG(info.st_mode) || info.st_mode == 0 ? errno : 0;
}

// The same for a file not to be replaced, where one without any write bit
// is refused as read-only.
int ReasonNotReplaced(const struct stat& info) {
  if (S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0) return EACCES;
  return ReasonOfKind(info);
}

// Whole-file advisory locks owned by the open file description, so that they
// conflict with every other opener, this process included: a record lock,
// which POSIX and OFD locks of others respect, and a flock(2) lock, which the
// system keeps apart from those. Returns false only when somebody else holds
// a conflicting lock of either kind; a file system without locking cannot
// have one.
bool LockWholeFile(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) return false;
  const int operation = (type == F_RDLCK ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int locked;
  do {
    locked = ::flock(fd, operation);
  } while (locked != 0 && errno == EINTR);
  return locked == 0 || errno != EWOULDBLOCK;
}

// Puts the components of `path` in front of `pending`, in order. A path that
// ends in a slash names a folder: its last component is ".".
void PushComponents(std::string_view path, std::deque<std::string>& pending) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (!path.empty() && path.back() == '/') parts.emplace_back(".");
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

// Whether an entry of `folder` owned by `owner` may have been planted there by
// somebody else: in a sticky folder that everybody may write, anybody can
// leave a name for another user's program to come across, and only what
// belongs to the user or to the folder's owner is to be trusted.
bool PlantedByOthers(int folder, uid_t owner) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return true;
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  const bool planted = shared && owner != ::geteuid() && owner != info.st_uid;
  if (planted) errno = EACCES;  // as the kernel's rule refuses it
  return planted;
}

// The kernel's protected-symlinks rule: a link that may have been planted is
// not followed.
bool MayFollow(int folder, const struct stat& link) {
  return !PlantedByOthers(folder, link.st_uid);
}

// Whether a file may be renamed over `old` in `folder`: in a sticky folder
// only its owner, the folder's owner and a privileged user may. Known before
// anything is written, so that such a save fails as one that cannot replace
// the file.
bool MayReplaceIn(int folder, const struct stat& old) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return false;
  const uid_t user = ::geteuid();
  return (info.st_mode & S_ISVTX) == 0 || user == 0 || old.st_uid == user || info.st_uid == user;
}

// Whether the file system keeps every name in `folder` (append-only or
// immutable): a file there can be neither replaced nor renamed into place,
// and a temporary given a name there could not be removed again. Asked before
// anything is made; a folder whose flags cannot be read is taken as it comes.
bool KeepsEveryName(int folder) {
  const UniqueFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int flags = 0;
  return readable && ::ioctl(readable.Get(), FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// Best effort: makes a new name in `folder` itself durable.
void FlushFolder(int folder) {
  const UniqueFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable) ::fsync(readable.Get());
}

// The target of the link open (as O_PATH) in `link`.
bool ReadLink(int link, const struct stat& info, std::string& target) {
  std::size_t size = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1;
  for (;;) {
    target.assign(size, '\0');
    const ssize_t length = ::readlinkat(link, "", target.data(), target.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return true;
    }
    if (size > 65536) {
      errno = ENAMETOOLONG;
      return false;
    }
    size *= 2;
  }
}

UniqueFd OpenFolderPath(const char* path) {
  return UniqueFd(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// A hidden name for a new file next to the one it replaces. Each thread
// draws from an engine of its own, seeded from the system, as the command
// line saves files on many threads at once; a name that another took all
// the same is refused by O_EXCL and drawn again.
std::string RandomTemporaryName() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = ".slimora-";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// A new file of a name of its own in `folder`, made with `mode`; its name goes
// to `name`. -1 when none can be made.
int CreateNamedTemporary(int folder, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = RandomTemporaryName();
    const int fd = ::openat(folder, candidate.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode);
    if (fd >= 0) {
      name = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// The name under which this process reaches its open file `fd`.
std::string OwnDescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A new file in `folder` that has no name yet, so that nothing is left of it
// when the program is killed before it is complete; -1 where the file system
// or the system cannot make one, or where the file could not be given a name
// later (no /proc).
int CreateUnnamedTemporary(int folder, mode_t mode) {
  const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat own {};
  struct stat reached {};
  if (::fstat(fd, &own) != 0 || ::stat(OwnDescriptorPath(fd).c_str(), &reached) != 0 ||
      own.st_dev != reached.st_dev || own.st_ino != reached.st_ino) {
    CloseQuietly(fd);
    return -1;
  }
  return fd;
}

// Writes all of `bytes` at the file's position; false when the file takes
// fewer.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Gives the complete unnamed file `fd` a name of its own in `folder`, which
// goes to `name`. Through /proc, which every user may link from (linking the
// descriptor itself needs a privilege).
bool LinkUnnamed(int folder, int fd, std::string& name) {
  const std::string own = OwnDescriptorPath(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = RandomTemporaryName();
    if (::linkat(AT_FDCWD, own.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      name = std::move(candidate);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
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

void UniqueFd::Reset() noexcept {
  CloseQuietly(fd_);
  fd_ = -1;
}

namespace {

// Walks the path one name at a time from an open folder, so that each link
// is judged where it lies and nothing can be swapped between the judging and
// the use. With `makeFolders`, every name of the path is a folder on the way,
// made where it is missing, and the walk ends in the last of them (named
// "." in `location`).
bool Walk(const std::string& path, Location& location, bool makeFolders) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  std::deque<std::string> pending;
  PushComponents(path, pending);
  UniqueFd folder = OpenFolderPath(path.front() == '/' ? "/" : ".");
  if (!folder) return false;
  int hops = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    const bool last = !makeFolders && pending.empty();
    if (part == "." && !last) continue;
    if (last && (part == "." || part == "..")) {
      errno = EISDIR;
      return false;
    }
    // A folder on the way is asked for as one first, which also mounts an
    // automounted one; only what is no folder is looked at as a possible link.
    UniqueFd entry;
    if (!last) {
      entry = UniqueFd(
          ::openat(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      // Made in the folder held open. A name that somebody else made
      // meanwhile is looked at as any other: a folder will do, a link is
      // judged by the rule.
      if (!entry && errno == ENOENT && makeFolders) {
        if (::mkdirat(folder.Get(), part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        entry = UniqueFd(
            ::openat(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      }
    }
    if (!entry && (last || errno == ENOTDIR)) {
      entry = UniqueFd(::openat(folder.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!entry) {
      if (!last || errno != ENOENT) return false;
    } else {
      struct stat info {};
      if (::fstat(entry.Get(), &info) != 0) return false;
      if (S_ISLNK(info.st_mode)) {
        if (!MayFollow(folder.Get(), info)) {
          errno = EACCES;
          return false;
        }
        if (++hops > kMaxLinkHops) {
          errno = ELOOP;
          return false;
        }
        std::string target;
        if (!ReadLink(entry.Get(), info, target)) return false;
        if (target.empty()) {
          errno = ENOENT;
          return false;
        }
        if (target.front() == '/') {
          folder = OpenFolderPath("/");
          if (!folder) return false;
        }
        PushComponents(target, pending);
        continue;
      }
      if (!last) {
        if (!S_ISDIR(info.st_mode)) {
          errno = ENOTDIR;
          return false;
        }
        folder = std::move(entry);
        continue;
      }
    }
    location.folder = std::move(folder);
    location.name = part;
    return true;
  }
  if (makeFolders) {
    location.folder = std::move(folder);
    location.name = ".";
    return true;
  }
  errno = ENOENT;
  return false;
}

}  // namespace

bool Locate(const std::string& path, Location& location) {
  return Walk(path, location, /*makeFolders=*/false);
}

// From the document as it is now, not as it was loaded: a document made
// private since then makes its next backup private too. Execute bits make no
// sense on a copy of a text and are left out.
mode_t BackupMode(const std::string& path) {
  constexpr mode_t kPrivate = S_IRUSR | S_IWUSR;
  Location location;
  struct stat info {};
  if (!UsableName(path) || !Locate(path, location) ||
      ::fstatat(location.folder.Get(), location.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return kPrivate;
  }
  return kPrivate | (info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH));
}

ReadableFile::ReadableFile(const std::string& fileName) : fileName_(fileName) {
  if (!UsableName(fileName)) throw EFOpenError(fileName, EINVAL);
  Location location;
  if (!Locate(fileName, location)) throw EFOpenError(fileName);
  // O_NONBLOCK so that a named pipe cannot hang the open; it is refused below.
  fd_ = ::openat(location.folder.Get(), location.name.c_str(),
                 O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd_ < 0) throw EFOpenError(fileName);
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || !LockWholeFile(fd_, F_RDLCK)) {
    CloseQuietly(fd_);
    throw EFOpenError(fileName, ReasonOfKind(info));
  }
}

ReadableFile::~ReadableFile() { CloseQuietly(fd_); }

std::string ReadableFile::ReadAll(std::size_t capacity, bool* cutAtNul) {
  const std::uintmax_t fileSize = Size();
  if (fileSize > kMaxDocument) throw EInvalidOperation();
  const auto size = static_cast<std::size_t>(fileSize);
  if (cutAtNul != nullptr) *cutAtNul = false;

  // The text ends at the first NUL, so each chunk is looked through as it
  // comes in and nothing after a NUL is read. The first chunk has a buffer of
  // its own size, so that a file with an early NUL costs no buffer of the
  // file's size; then one buffer of that size. A file that grows meanwhile
  // is read on to its end, one that shrinks gives only the bytes that were
  // there.
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::string bytes(std::min(size, kChunk), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled < size) {
        bytes.resize(size);
      } else {
        // Full: look for a byte beyond the size the file had when it was opened.
        char probe;
        if (ReadSome(&probe, 1) == 0) break;
        if (bytes.size() >= kMaxDocument) throw EInvalidOperation();
        bytes.resize(std::min(kMaxDocument, bytes.size() + bytes.size() / 2 + 4096));
        bytes[filled] = probe;
        if (probe == '\0') {
          if (cutAtNul != nullptr) *cutAtNul = true;
          break;
        }
        if (++filled > capacity) throw EInvalidOperation();
        continue;
      }
    }
    char* const chunk = bytes.data() + filled;
    const std::size_t got = ReadSome(chunk, std::min(kChunk, bytes.size() - filled));
    if (got == 0) break;
    const void* nul = std::memchr(chunk, '\0', got);
    filled +=
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - chunk) : got;
    // The text only grows when its line breaks are made CR LF: more bytes
    // than the capacity before the first NUL cannot fit, and the rest need not
    // be read, held or normalised.
    if (filled > capacity) throw EInvalidOperation();
    if (nul != nullptr) {
      if (cutAtNul != nullptr) *cutAtNul = true;
      break;
    }
  }
  bytes.resize(filled);
  return bytes;
}

std::size_t ReadableFile::ReadSome(char* to, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, to, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw EFOpenError(fileName_);
  }
}

void ReadableFile::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw EFOpenError(fileName_);
}

std::uintmax_t ReadableFile::Size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) throw EFOpenError(fileName_);
  return static_cast<std::uintmax_t>(info.st_size);
}

ReplacementFile::ReplacementFile(const std::string& fileName, bool flush,
                                 std::optional<mode_t> ownMode)
    : fileName_(fileName), flush_(flush) {
  IgnoreFileSizeSignal();
  if (!UsableName(fileName)) throw EFCreateError(fileName, EINVAL);
  if (!Locate(fileName, target_)) throw EFCreateError(fileName);
  const int folder = target_.folder.Get();
  const char* name = target_.name.c_str();
  const bool keepsNames = KeepsEveryName(folder);

  struct stat old {};
  const bool exists = ::fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) throw EFCreateError(fileName);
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
    oldFd_ = ::openat(folder, name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    // The rights to take over are those of the file now open, whatever
    // happened to the name since it was looked at. A file of the user's own
    // is written where others may leave a file of the name it will have (a
    // backup next to a document in /tmp): as the kernel's protected-regular
    // rule has it, whatever the system's setting and also for root, only a
    // file of the user or of the folder's owner is replaced there.
    if (oldFd_ < 0 || ::fstat(oldFd_, &old) != 0 || !S_ISREG(old.st_mode) ||
        (ownMode && PlantedByOthers(folder, old.st_uid)) || !LockWholeFile(oldFd_, F_WRLCK)) {
      CloseQuietly(oldFd_);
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
  unnamed_ = fd_ >= 0;
  if (!unnamed_) fd_ = CreateNamedTemporary(folder, createMode, temporary_);
  if (fd_ < 0) {
    // The folder refuses the user a new file, but the file itself is open
    // for writing under the lock: it is written in place, as an editor
    // would. A read-only mount has refused the file above already, and a
    // backup is always a new file.
    if (exists && !ownMode && (errno == EACCES || errno == EPERM)) {
      inPlace_ = true;
      return;
    }
    CloseQuietly(oldFd_);
    throw EFCreateError(fileName);
  }
  if (exists && !ownMode && !TakeOverRights(old)) {
    Discard();
    throw EFCreateError(fileName);
  }
  LockWholeFile(fd_, F_WRLCK);
  if (flush_) {
    block_.reset(static_cast<char*>(std::aligned_alloc(kDirectAlignment, kDirectBlock)));
    const int flags = ::fcntl(fd_, F_GETFL);
    direct_ = block_ != nullptr && flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
  }
}

// The old file's owner, mode, ACL and extended attributes on the new file.
// Where the file system has no ACLs or attributes, the old file had none to
// lose; attributes that only root may set are left out for other users, as
// copying tools do. Any other failure is false: the save must not loosen the
// file's rights or drop what it carries.
bool ReplacementFile::TakeOverRights(const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    // Best effort: only a privileged user can give the file back its owner.
    [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
  }
  if (::fchmod(fd_, old.st_mode & 07777) != 0) return false;
  const char* newName = ".slimora (new file)";
  if (::perm_copy_fd(fileName_.c_str(), oldFd_, newName, fd_, nullptr) != 0) return false;
  auto wanted = [](const char* attribute, struct error_context* context) -> int {
    if (::geteuid() != 0 && (std::strncmp(attribute, "security.", 9) == 0 ||
                             std::strncmp(attribute, "trusted.", 8) == 0)) {
      return 0;
    }
    // The system's list of attributes not to copy, the ACL among them.
    return ::attr_copy_check_permissions(attribute, context);
  };
  return ::attr_copy_fd(fileName_.c_str(), oldFd_, newName, fd_, wanted, nullptr) == 0;
}

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() noexcept {
  // An unnamed file goes with its last descriptor.
  CloseQuietly(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlinkat(target_.folder.Get(), temporary_.c_str(), 0);
    temporary_.clear();
  }
  CloseQuietly(oldFd_);
  oldFd_ = -1;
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
    if (!WriteAll(fd_, bytes)) throw EWriteError();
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
    const ssize_t written = ::write(fd_, block.data(), whole);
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
    if (!WriteAll(fd_, block)) throw EWriteError();
  }
}

void ReplacementFile::StopDirect() noexcept {
  if (!direct_) return;
  direct_ = false;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
}

void ReplacementFile::Commit(std::string_view last) {
  if (inPlace_) {
    if (pending_.empty()) {
      WriteInPlace(last);
    } else {
      pending_.append(last);
      WriteInPlace(pending_);
    }
    return;
  }
  Write(last);
  if (gathered_ != 0) WriteBlock();
  if (flush_ && ::fsync(fd_) != 0) throw EWriteError();
  const int folder = target_.folder.Get();
  if (unnamed_ && !replaces_ && LinkAsTarget()) {
    if (flush_) FlushFolder(folder);
    return;
  }
  if (unnamed_ && !LinkUnnamed(folder, fd_, temporary_)) throw EWriteError();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw EWriteError();
  if (::renameat(folder, temporary_.c_str(), folder, target_.name.c_str()) != 0) {
    // Not allowed to replace the file there: it cannot be replaced, which is
    // no write that failed.
    if (errno == EPERM || errno == EACCES) throw EFCreateError(fileName_);
    throw EWriteError();
  }
  temporary_.clear();
  if (flush_) FlushFolder(folder);
  CloseQuietly(oldFd_);
  oldFd_ = -1;
}

// The old file, open and under the write lock, gets exactly `bytes`. Room
// for them is reserved first, so that a full disk or the file-size limit
// fails with the file as it was. Through fallocate(2) itself: where the file
// system has no such call, posix_fallocate would reserve the room by writing
// into the file; this goes on without a reservation then. Only what is
// written after the reservation can fail midway.
void ReplacementFile::WriteInPlace(std::string_view bytes) {
  const int fd = oldFd_;
  struct stat before {};
  if (::fstat(fd, &before) != 0) throw EWriteError();
  const auto size = static_cast<off_t>(bytes.size());
  int reserved = 0;
  if (size > 0) {
    do {
      reserved = ::fallocate(fd, 0, 0, size);
    } while (reserved != 0 && errno == EINTR);
  }
  if (reserved != 0 && errno != EOPNOTSUPP && errno != EINVAL) {
    // A reservation that failed partway may have lengthened the file.
    struct stat after {};
    if (::fstat(fd, &after) == 0 && after.st_size != before.st_size) {
      [[maybe_unused]] const int ignored = ::ftruncate(fd, before.st_size);
    }
    throw EWriteError();
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t written =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EWriteError();
    done += static_cast<std::size_t>(written);
  }
  if (::ftruncate(fd, size) != 0) throw EWriteError();
  if (flush_ && ::fsync(fd) != 0) throw EWriteError();
  // Also without a flush, a close that tells of lost bytes (a network file
  // system) fails the write.
  oldFd_ = -1;
  if (::close(fd) != 0) throw EWriteError();
}

// Where there was no file to replace, the complete unnamed file takes the
// target's name itself: no rename is needed, so no name of its own is left
// behind by a kill at any moment. False, with the file still unnamed, when
// that name cannot be had so (somebody made a file of it meanwhile): the
// file then replaces it the usual way.
bool ReplacementFile::LinkAsTarget() {
  const int folder = target_.folder.Get();
  struct stat own {};
  if (::fstat(fd_, &own) != 0 || ::linkat(AT_FDCWD, OwnDescriptorPath(fd_).c_str(), folder,
                                          target_.name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    // Bytes may be missing (a network file system tells on close): the name
    // goes again, as long as it still names this file.
    struct stat named {};
    if (::fstatat(folder, target_.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == own.st_dev && named.st_ino == own.st_ino) {
      ::unlinkat(folder, target_.name.c_str(), 0);
    }
    throw EWriteError();
  }
  return true;
}

}  // namespace slimora::detail

namespace slimora {

bool FileExists(const std::string& fileName) {
  struct stat info {};
  return ::lstat(fileName.c_str(), &info) == 0;
}

bool MakeFolders(const std::string& path) {
  detail::Location location;
  return detail::UsableName(path) && detail::Walk(path, location, /*makeFolders=*/true);
}

}  // namespace slimora
