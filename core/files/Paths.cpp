#include "core/files/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DocumentText.h"
#include "core/FileBytes.h"
#include "core/files/FolderRules.h"
#include "core/files/SystemCalls.h"

namespace slimora::detail {
namespace {

constexpr int kMaxLinkHops = 40;

// Where a walk ends: at the path's last name, or in the folder that the path
// names (made on the way with kMakeFolders).
enum class WalkTo { kName, kFolder, kMakeFolders };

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

std::shared_ptr<const Folder> OpenFolderPath(const char* path) {
  UniqueFd folder(sys::Open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return nullptr;
  return std::make_shared<const Folder>(std::move(folder));
}

// Walks the path one name at a time from an open folder, so that each link
// is judged where it lies and nothing can be swapped between the judging and
// the use. Towards a folder, every name of the path is a folder on the way,
// with kMakeFolders made where it is missing, and the walk ends in the last
// of them (named "." in `location`). A relative path starts in `from` where
// given, else in the working folder.
bool Walk(const std::string& path, Location& location, WalkTo to,
          std::shared_ptr<const Folder> from = nullptr) {
  const bool makeFolders = to == WalkTo::kMakeFolders;
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  std::deque<std::string> pending;
  PushComponents(path, pending);
  std::shared_ptr<const Folder> folder = path.front() != '/' && from
                                             ? std::move(from)
                                             : OpenFolderPath(path.front() == '/' ? "/" : ".");
  if (!folder) return false;
  int hops = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    const bool last = to == WalkTo::kName && pending.empty();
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
          sys::OpenAt(folder->Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      // Made in the folder held open. A name that somebody else made
      // meanwhile is looked at as any other: a folder will do, a link is
      // judged by the rule.
      if (!entry && errno == ENOENT && makeFolders) {
        if (sys::MkdirAt(folder->Get(), part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        entry = UniqueFd(sys::OpenAt(folder->Get(), part.c_str(),
                                     O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      }
      // Opened as a folder without following a link, it is one: nothing
      // more to look at.
      if (entry) {
        folder = std::make_shared<const Folder>(std::move(entry));
        continue;
      }
    }
    if (!entry && (last || errno == ENOTDIR)) {
      entry = UniqueFd(sys::OpenAt(folder->Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat info {};
    if (!entry) {
      if (!last || errno != ENOENT) return false;
    } else {
      if (::fstat(entry.Get(), &info) != 0) return false;
      if (S_ISLNK(info.st_mode)) {
        if (!MayFollow(folder->Get(), info)) {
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
        folder = std::make_shared<const Folder>(std::move(entry));
        continue;
      }
    }
    location.folder = std::move(folder);
    location.name = part;
    location.exists = static_cast<bool>(entry);
    location.info = info;
    return true;
  }
  if (to != WalkTo::kName) {
    location.folder = std::move(folder);
    // Not `= "."`, which GCC 12 takes for an overlapping copy (-Wrestrict).
    location.name.assign(1, '.');
    return true;
  }
  errno = ENOENT;
  return false;
}

}  // namespace

// The folders a thread walked while it keeps them (KeepWalkedFolders), by
// the path that led to each, the one used last first, up to `most` of them.
struct WalkedFolders {
  std::size_t most = 1;
  std::vector<std::pair<std::string, std::shared_ptr<const Folder>>> held;
};

namespace {

thread_local WalkedFolders* walked = nullptr;

// Keeps `folder`, walked from `path`, first among the folders this thread
// keeps, if it keeps them.
void Hold(const std::string& path, std::shared_ptr<const Folder> folder) {
  if (walked == nullptr) return;
  auto& held = walked->held;
  const auto found = std::find_if(held.begin(), held.end(),
                                  [&](const auto& entry) { return entry.first == path; });
  if (found != held.end()) {
    held.erase(found);
  } else if (held.size() >= walked->most) {
    held.pop_back();
  }
  held.emplace(held.begin(), path, std::move(folder));
}

// The folder of a path's last name (`prefix`, the path up to its last
// slash): walked under the rule for links, or found among the folders this
// thread keeps. Null, with errno set, when the prefix leads to no folder.
std::shared_ptr<const Folder> FolderOf(const std::string& prefix) {
  if (walked != nullptr) {
    auto& held = walked->held;
    const auto found = std::find_if(held.begin(), held.end(),
                                    [&](const auto& entry) { return entry.first == prefix; });
    if (found != held.end()) {
      std::rotate(held.begin(), found, found + 1);
      return held.front().second;
    }
  }
  Location location;
  if (prefix.empty()) {
    location.folder = OpenFolderPath(".");
    if (!location.folder) return nullptr;
  } else if (!Walk(prefix, location, WalkTo::kFolder)) {
    return nullptr;
  }
  Hold(prefix, location.folder);
  return std::move(location.folder);
}

// Splits `path` into the path of its folder and its last name, where that
// name is an ordinary one: not for a path that ends in a slash, ".", or
// "..", which the walk itself judges.
bool SplitLastName(const std::string& path, std::string& prefix, std::string& name) {
  const std::size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  prefix = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  return true;
}

}  // namespace

// The folders of a path are walked as a folder of their own, so that a
// thread that keeps them walks each once, and its last name is looked at
// with one call. Only a last name that is a link, or that cannot be looked
// at, takes the walk from that folder on, which judges the link where it lies.
bool Locate(const std::string& path, Location& location) {
  std::string prefix, name;
  if (!SplitLastName(path, prefix, name)) return Walk(path, location, WalkTo::kName);
  std::shared_ptr<const Folder> folder = FolderOf(prefix);
  if (!folder) return false;
  struct stat info {};
  const bool exists = ::fstatat(folder->Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if ((exists && S_ISLNK(info.st_mode)) || (!exists && errno != ENOENT)) {
    return Walk(name, location, WalkTo::kName, std::move(folder));
  }
  location.folder = std::move(folder);
  location.name = std::move(name);
  location.exists = exists;
  location.info = info;
  return true;
}

// Opening with O_NOFOLLOW is also the look at the last name: ELOOP says it
// is a link, which the walk from its folder then follows.
UniqueFd OpenLocated(const std::string& path, int flags, Location& location) {
  std::string prefix, name;
  if (SplitLastName(path, prefix, name)) {
    std::shared_ptr<const Folder> folder = FolderOf(prefix);
    if (!folder) return UniqueFd();
    UniqueFd fd(sys::OpenAt(folder->Get(), name.c_str(), flags | O_NOFOLLOW));
    if (fd || errno != ELOOP) {
      location.folder = std::move(folder);
      location.name = std::move(name);
      location.exists = static_cast<bool>(fd);
      return fd;
    }
    if (!Walk(name, location, WalkTo::kName, std::move(folder))) return UniqueFd();
  } else if (!Walk(path, location, WalkTo::kName)) {
    return UniqueFd();
  }
  return UniqueFd(sys::OpenAt(location.folder->Get(), location.name.c_str(), flags | O_NOFOLLOW));
}

bool Folder::KeepsEveryName() const {
  if (keepsEveryName_ < 0) keepsEveryName_ = detail::KeepsEveryName(fd_.Get()) ? 1 : 0;
  return keepsEveryName_ != 0;
}

}  // namespace slimora::detail

namespace slimora {

bool FileExists(const std::string& fileName) {
  struct stat info {};
  return ::lstat(fileName.c_str(), &info) == 0;
}

// A thread that keeps the folders it walked keeps the one it made too, for
// the files that go into it next.
bool MakeFolders(const std::string& path) {
  detail::Location location;
  if (!detail::UsableName(path) || !detail::Walk(path, location, detail::WalkTo::kMakeFolders)) {
    return false;
  }
  detail::Hold(path, std::move(location.folder));
  return true;
}

KeepWalkedFolders::KeepWalkedFolders(std::size_t most)
    : folders_(std::make_unique<detail::WalkedFolders>()), outer_(detail::walked) {
  folders_->most = std::max<std::size_t>(most, 1);
  detail::walked = folders_.get();
}

KeepWalkedFolders::~KeepWalkedFolders() { detail::walked = outer_; }

}  // namespace slimora
