#include "core/files/Rights.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/files/Paths.h"
#include "core/files/SystemCalls.h"

namespace slimora::detail {

// From the document as it is now, not as it was loaded: a document made
// private since then makes its next backup private too. Execute bits make no
// sense on a copy of a text and are left out.
mode_t BackupMode(const std::string& path) {
  constexpr mode_t kPrivate = S_IRUSR | S_IWUSR;
  Location location;
  if (!UsableName(path) || !Locate(path, location) || !location.exists ||
      !S_ISREG(location.info.st_mode)) {
    return kPrivate;
  }
  return kPrivate | (location.info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH));
}

bool TakeOverRights(const std::string& fileName, int from, int to, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    // Best effort: only a privileged user can give the file back its owner.
    [[maybe_unused]] const int ignored = sys::Fchown(to, old.st_uid, old.st_gid);
  }
  if (sys::Fchmod(to, old.st_mode & 07777) != 0) return false;
  const char* newName = ".slimora (new file)";
  if (::perm_copy_fd(fileName.c_str(), from, newName, to, nullptr) != 0) return false;
  auto wanted = [](const char* attribute, struct error_context* context) -> int {
    if (::geteuid() != 0 && (std::strncmp(attribute, "security.", 9) == 0 ||
                             std::strncmp(attribute, "trusted.", 8) == 0)) {
      return 0;
    }
    // The system's list of attributes not to copy, the ACL among them.
    return ::attr_copy_check_permissions(attribute, context);
  };
  return ::attr_copy_fd(fileName.c_str(), from, newName, to, wanted, nullptr) == 0;
}

}  // namespace slimora::detail
