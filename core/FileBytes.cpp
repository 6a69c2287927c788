#include "core/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/FileAccess.h"

namespace slimora {
namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EWriteError();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// A new file next to `fileName` under a name of its own; removed again
// unless Keep is called.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& fileName) {
    static std::atomic<unsigned long> counter{0};
    const std::string stem = FolderOf(fileName) + "/.slimora-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = stem + std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
      fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) throw EFCreateError(fileName);
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

  // Closes the file; reports a failed close, which can be a failed write.
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw EWriteError();
  }
  void Keep() { name_.clear(); }

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace

ENulByteError::ENulByteError(const std::string& fileName)
    : EStreamError("ファイル " + fileName + " にはNULバイトが含まれています") {}

std::string ReadFileBytes(const std::string& fileName) {
  return GuardMemory([&] {
    detail::ReadableFile file(fileName);
    return file.ReadAll();
  });
}

void SaveFileBytes(const std::string& fileName, std::string_view bytes) {
  GuardMemory([&] {
    detail::ReplacementFile file(fileName);
    file.Write(bytes);
    file.Commit();
  });
}

void WriteOutputFile(const std::string& fileName, std::string_view bytes, bool flush) {
  if (fileName.find('\0') != std::string::npos) throw EFCreateError(fileName);
  struct stat old {};
  const bool exists = ::lstat(fileName.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) throw EFCreateError(fileName);
  if (exists && (!S_ISREG(old.st_mode) || old.st_uid != ::geteuid() || (old.st_mode & 0200) == 0)) {
    SaveFileBytes(fileName, bytes);
    return;
  }
  GuardMemory([&] {
    TemporaryFile file(fileName);
    if (exists && ::fchmod(file.fd(), old.st_mode & 07777) != 0) throw EFCreateError(fileName);
    WriteAll(file.fd(), bytes);
    if (flush && ::fsync(file.fd()) != 0) throw EWriteError();
    file.Close();
    if (::rename(file.name().c_str(), fileName.c_str()) != 0) throw EWriteError();
    file.Keep();
    if (flush) {
      // Best effort: make the new name itself durable.
      const int folder = ::open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
      }
    }
  });
}

}  // namespace slimora
