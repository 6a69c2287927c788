#include "core/files/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/DocumentText.h"
#include "core/FileBytes.h"
#include "core/files/FolderRules.h"
#include "core/files/SystemCalls.h"

namespace slimora::detail {
namespace {

constexpr int kMaxLinkHops = 40;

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

// The kernel's protected-symlinks rule: a link that may have been planted is
// not followed.
bool MayFollow(int folder, const struct stat& link) {
  return !PlantedByOthers(folder, link.st_uid);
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
  return UniqueFd(sys::Open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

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
          sys::OpenAt(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      // Made in the folder held open. A name that somebody else made
      // meanwhile is looked at as any other: a folder will do, a link is
      // judged by the rule.
      if (!entry && errno == ENOENT && makeFolders) {
        if (sys::MkdirAt(folder.Get(), part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        entry = UniqueFd(
            sys::OpenAt(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      }
    }
    if (!entry && (last || errno == ENOTDIR)) {
      entry = UniqueFd(sys::OpenAt(folder.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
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
    // Not `= "."`, which GCC 12 takes for an overlapping copy (-Wrestrict).
    location.name.assign(1, '.');
    return true;
  }
  errno = ENOENT;
  return false;
}

}  // namespace

bool Locate(const std::string& path, Location& location) {
  return Walk(path, location, /*makeFolders=*/false);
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
