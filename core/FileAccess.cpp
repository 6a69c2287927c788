#include "core/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/DocumentText.h"
#include "core/Failures.h"

namespace slimora::detail {
namespace {

constexpr std::size_t kMaxDocument = std::numeric_limits<std::int32_t>::max();
constexpr int kMaxLinkHops = 40;

// A C string would silently end a name at an embedded NUL and name another file.
bool UsableName(const std::string& name) { return name.find('\0') == std::string::npos; }

void CloseQuietly(int fd) noexcept {
  if (fd >= 0) ::close(fd);  // Don't retry close on EINTR: the descriptor is gone.
}

// Whole-file advisory lock owned by the open file description, so that it
// conflicts with every other opener, this process included. Returns false only
// when somebody else holds a conflicting lock; a file system without locking
// cannot have one.
bool LockWholeFile(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  return errno != EAGAIN && errno != EACCES;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a save really replaces: symbolic links are followed to the end, so
// that the link stays and the file it points to gets the new bytes.
std::string FollowLinks(const std::string& fileName) {
  std::string path = fileName;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
      throw EFCreateError(fileName);
    }
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
  }
  throw EFCreateError(fileName);
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

ReadableFile::ReadableFile(const std::string& fileName) : fileName_(fileName) {
  if (!UsableName(fileName)) throw EFOpenError(fileName);
  // O_NONBLOCK so that a named pipe cannot hang the open; it is refused below.
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw EFOpenError(fileName);
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || !LockWholeFile(fd_, F_RDLCK)) {
    CloseQuietly(fd_);
    throw EFOpenError(fileName);
  }
}

ReadableFile::~ReadableFile() { CloseQuietly(fd_); }

std::string ReadableFile::ReadAll() {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) throw EFOpenError(fileName_);
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxDocument) throw EInvalidOperation();

  // One buffer of the file's size; a file that grows meanwhile is read on to
  // its end, one that shrinks gives only the bytes that were there.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // Full: look for a byte beyond the size the file had when it was opened.
      char probe;
      const ssize_t more = ::read(fd_, &probe, 1);
      if (more == 0) break;
      if (more < 0) {
        if (errno == EINTR) continue;
        throw EFOpenError(fileName_);
      }
      if (bytes.size() >= kMaxDocument) throw EInvalidOperation();
      bytes.resize(std::min(kMaxDocument, bytes.size() + bytes.size() / 2 + 4096));
      bytes[filled++] = probe;
      continue;
    }
    const ssize_t got = ::read(fd_, bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EFOpenError(fileName_);
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

ReplacementFile::ReplacementFile(const std::string& fileName) {
  if (!UsableName(fileName)) throw EFCreateError(fileName);
  target_ = FollowLinks(fileName);
  folder_ = FolderOf(target_);

  mode_t mode = 0666 & ~CurrentUmask();
  struct stat old {};
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) throw EFCreateError(fileName);
  if (exists) {
    // A read-only file stays read-only also for root, who passes every
    // permission check: no write bit at all means no replacement.
    if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
        ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      throw EFCreateError(fileName);
    }
    oldFd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (oldFd_ < 0 || !LockWholeFile(oldFd_, F_WRLCK)) {
      CloseQuietly(oldFd_);
      throw EFCreateError(fileName);
    }
    mode = old.st_mode & 07777;
  }

  std::string pattern = folder_ + "/.slimora-XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    CloseQuietly(oldFd_);
    throw EFCreateError(fileName);
  }
  temporary_ = std::move(pattern);
  if (::fchmod(fd_, mode) != 0) {
    Discard();
    throw EFCreateError(fileName);
  }
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Best effort: only a privileged user can give the file back its owner.
    [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
  }
  LockWholeFile(fd_, F_WRLCK);
}

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() noexcept {
  if (!temporary_.empty()) {
    CloseQuietly(fd_);
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  fd_ = -1;
  CloseQuietly(oldFd_);
  oldFd_ = -1;
}

void ReplacementFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EWriteError();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void ReplacementFile::Commit() {
  if (::fsync(fd_) != 0) throw EWriteError();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw EWriteError();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw EWriteError();
  temporary_.clear();
  // Best effort: make the new name itself durable.
  const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  CloseQuietly(oldFd_);
  oldFd_ = -1;
}

}  // namespace slimora::detail

namespace slimora {

bool FileExists(const std::string& fileName) {
  struct stat info {};
  return ::lstat(fileName.c_str(), &info) == 0;
}

}  // namespace slimora
