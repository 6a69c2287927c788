#include "core/files/Temporaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>

#include "core/files/SystemCalls.h"

namespace slimora::detail {
namespace {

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

}  // namespace

std::string OwnDescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether /proc reaches this process's descriptors is the same for every
// file: it is asked of the first unnamed file made, and then known.
UniqueFd CreateUnnamedTemporary(int folder, mode_t mode) {
  enum : int { kUnknown, kReaches, kReachesNot };
  static std::atomic<int> proc{kUnknown};
  if (proc.load(std::memory_order_relaxed) == kReachesNot) return UniqueFd();
  UniqueFd fd(sys::OpenAt(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (!fd || proc.load(std::memory_order_relaxed) == kReaches) return fd;
  struct stat own {};
  struct stat reached {};
  if (::fstat(fd.Get(), &own) != 0) return UniqueFd();
  if (::stat(OwnDescriptorPath(fd.Get()).c_str(), &reached) != 0 || own.st_dev != reached.st_dev ||
      own.st_ino != reached.st_ino) {
    proc.store(kReachesNot, std::memory_order_relaxed);
    return UniqueFd();
  }
  proc.store(kReaches, std::memory_order_relaxed);
  return fd;
}

UniqueFd CreateNamedTemporary(int folder, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = RandomTemporaryName();
    UniqueFd fd(sys::OpenAt(folder, candidate.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode));
    if (fd) {
      name = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  return UniqueFd();
}

// Through /proc, which every user may link from (linking the descriptor
// itself needs a privilege).
bool LinkUnnamed(int folder, int fd, std::string& name) {
  const std::string own = OwnDescriptorPath(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = RandomTemporaryName();
    if (sys::LinkAt(AT_FDCWD, own.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      name = std::move(candidate);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace slimora::detail
