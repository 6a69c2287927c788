// Replacing a whole file, atomically where the folder allows it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/files/Paths.h"
#include "core/files/UniqueFd.h"

namespace slimora::detail {

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG instead
// of ending the process by SIGXFSZ, unless the program handles that signal
// itself. Called before every replacement of a file.
void IgnoreFileSizeSignal();

// The replacement of one file: bytes go to a new file in the same folder,
// which takes the name only on Commit. Without a commit the new file is
// removed again and the old one stays as it was. Where the file system can,
// the new file has no name at all until it is complete, so that a program
// killed midway leaves nothing behind; where there is no old file, it then
// takes the target's name directly. A folder that keeps every name
// (append-only or immutable) takes no new file.
//
// An existing file whose folder takes no new file from this user (no right
// to write the folder, or a folder that keeps every name) is written in
// place instead, as any editor would write it, as long as the file itself
// may be written: the same inode, so its owner, mode, ACL, attributes and
// hard links stay. Not for a file of the user's own (a backup) nor for a new
// file. This one case is not atomic: the bytes are held until Commit, which
// reserves their room first, so that a full disk or a size limit fails before
// any byte of the file changes, but a failure while writing can leave the
// file partly written.
class ReplacementFile {
 public:
  // Fails with EFCreateError when the file cannot be created or replaced.
  // Without `flush`, Commit does not wait for the disk: for outputs that can
  // be made again. With `ownMode` (a backup), the new file is the user's own
  // whatever it replaces: made with those permission bits, the umask on top,
  // and taking nothing from the old file, which in a sticky folder that
  // everybody may write must belong to the user or to the folder's owner.
  explicit ReplacementFile(const std::string& fileName, bool flush = true,
                           std::optional<mode_t> ownMode = std::nullopt);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Appends bytes; EWriteError when the file does not take all of them.
  void Write(std::string_view bytes);

  // Appends `last`, flushes the bytes to disk (unless told not to) and puts
  // the new file in place of the old. EWriteError on failure. Bytes given
  // here rather than to Write are not copied for a file written in place.
  void Commit(std::string_view last = {});

 private:
  void Discard() noexcept;
  bool LinkAsTarget();
  // Writes the gathered block; any remainder goes through the page cache.
  void WriteBlock();
  void StopDirect() noexcept;

  std::string fileName_;  // as given, for the messages
  Location target_;       // the file that is replaced, links followed
  // The new file's name in target_'s folder until it takes the target's; an
  // unnamed new file gets one only once it is complete.
  std::string temporary_;
  bool unnamed_ = false;
  bool replaces_ = false;  // a file of the name was there to be replaced
  bool flush_ = true;
  UniqueFd fd_;     // the new file
  UniqueFd oldFd_;  // the old file, held under a write lock
  // No new file: the old one is written in place on Commit, with the bytes
  // gathered here until then.
  bool inPlace_ = false;
  std::string pending_;
  // A file that is flushed anyway is written past the page cache where the
  // file system allows it, in whole aligned blocks gathered here: the bytes
  // go to the disk once, and a large file does not first take as much memory
  // again for a cache nobody reads. The remainder goes through the cache.
  static constexpr std::size_t kDirectBlock = std::size_t{1} << 20;
  static constexpr std::size_t kDirectAlignment = 4096;
  bool direct_ = false;
  std::unique_ptr<char, void (*)(void*)> block_{nullptr, &std::free};
  std::size_t gathered_ = 0;
};

}  // namespace slimora::detail
