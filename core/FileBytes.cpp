#include "core/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "core/FileAccess.h"

namespace slimora {
namespace {

constexpr std::size_t kMaxDocument = std::numeric_limits<std::int32_t>::max();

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

struct FileReader::Locked {
  explicit Locked(const std::string& fileName) : file(fileName) {}
  detail::ReadableFile file;
};

FileReader::FileReader(const std::string& fileName) : fileName_(fileName) {
  // The core's reader checks the file and holds the lock; a descriptor of
  // our own, on the same file, reads it in pieces.
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw EFOpenError(fileName);
  try {
    locked_ = std::make_unique<Locked>(fileName);
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd_, &opened) != 0 || ::stat(fileName.c_str(), &named) != 0 ||
        !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
      throw EFOpenError(fileName);
    }
    if (static_cast<std::uintmax_t>(opened.st_size) > kMaxDocument) throw EInvalidOperation();
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

FileReader::~FileReader() { ::close(fd_); }

std::size_t FileReader::Read(char* to, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, to, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EFOpenError(fileName_);
    read_ += static_cast<std::size_t>(got);
    if (read_ > kMaxDocument) throw EInvalidOperation();
    return static_cast<std::size_t>(got);
  }
}

void FileReader::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw EFOpenError(fileName_);
  read_ = 0;
}

struct OutputFile::Temporary {
  explicit Temporary(const std::string& fileName) : file(fileName) {}
  TemporaryFile file;
};

struct OutputFile::Replacement {
  explicit Replacement(const std::string& fileName) : file(fileName) {}
  detail::ReplacementFile file;
};

OutputFile::OutputFile(const std::string& fileName, bool flush)
    : fileName_(fileName), flush_(flush) {
  detail::IgnoreFileSizeSignal();
  if (fileName.find('\0') != std::string::npos) throw EFCreateError(fileName);
  struct stat old {};
  const bool exists = ::lstat(fileName.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) throw EFCreateError(fileName);
  if (exists && (!S_ISREG(old.st_mode) || old.st_uid != ::geteuid() || (old.st_mode & 0200) == 0)) {
    // Not a plain file of the user's own: replaced as a save replaces it.
    replacement_ = std::make_unique<Replacement>(fileName);
    return;
  }
  temporary_ = std::make_unique<Temporary>(fileName);
  if (exists && ::fchmod(temporary_->file.fd(), old.st_mode & 07777) != 0) {
    throw EFCreateError(fileName);
  }
}

OutputFile::~OutputFile() = default;

void OutputFile::Write(std::string_view bytes) {
  if (replacement_) {
    replacement_->file.Write(bytes);
  } else {
    WriteAll(temporary_->file.fd(), bytes);
  }
}

void OutputFile::Commit() {
  if (replacement_) {
    replacement_->file.Commit();
    return;
  }
  TemporaryFile& file = temporary_->file;
  if (flush_ && ::fsync(file.fd()) != 0) throw EWriteError();
  file.Close();
  if (::rename(file.name().c_str(), fileName_.c_str()) != 0) throw EWriteError();
  file.Keep();
  if (flush_) {
    // Best effort: make the new name itself durable.
    const int folder = ::open(FolderOf(fileName_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
}

void WriteOutputFile(const std::string& fileName, std::string_view bytes, bool flush) {
  GuardMemory([&] {
    OutputFile file(fileName, flush);
    file.Write(bytes);
    file.Commit();
  });
}

}  // namespace slimora
