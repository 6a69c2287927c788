// A fresh folder per test, with helpers for files in it and for running a
// piece of a test in a child process (privileges dropped, limits set).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace slimora::testing {

class TempFolder {
 public:
  // In the system's temporary folder, or in `parent`.
  explicit TempFolder(
      const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string pattern = (parent / "slimora-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    // Readable by the unprivileged user that some tests switch to.
    ::chmod(path_.c_str(), 0755);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The names in the folder, so that tests can see that nothing was left behind.
  std::set<std::string> Names() const { return NamesIn(path_); }
  static std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode;
}

// Runs `body` in a child process and returns its exit status (what the body
// returned), or -1 when the child died. When `unprivileged` is set and the
// tests run as root, the child first becomes the user "nobody", so that
// permission checks apply as they do for the program's users.
inline int InChild(const std::function<int()>& body, bool unprivileged = false) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (unprivileged && ::geteuid() == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Holds an advisory lock on a whole file through a descriptor of its own, as
// another program would.
class ForeignLock {
 public:
  ForeignLock(const std::string& path, short type) {
    fd_ = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~ForeignLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

// Holds a flock(2) lock on a whole file through a descriptor of its own, as
// another program would.
class ForeignFlock {
 public:
  ForeignFlock(const std::string& path, int operation) {
    fd_ = ::open(path.c_str(), O_RDONLY);
    locked_ = fd_ >= 0 && ::flock(fd_, operation | LOCK_NB) == 0;
  }
  ~ForeignFlock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ForeignFlock(const ForeignFlock&) = delete;
  ForeignFlock& operator=(const ForeignFlock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

}  // namespace slimora::testing
