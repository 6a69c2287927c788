// Reading and replacing whole files on POSIX, with the failure kinds and
// sharing rules of the document operations.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace slimora::detail {

// A file descriptor that is closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() noexcept;

 private:
  int fd_ = -1;
};

// Where a path leads: its folder, held open, and the last name in it (which
// need not exist yet, and is no symbolic link when it does). Symbolic links
// are followed hop by hop, each only where the kernel's protected-symlinks
// rule would follow it, whether or not that rule is switched on: in a sticky
// folder that everybody may write, only a link owned by the user or by the
// folder's owner. False, with errno set, when the path leads nowhere usable.
struct Location {
  UniqueFd folder;
  std::string name;
};
bool Locate(const std::string& path, Location& location);

// The permission bits for the backup of the document that `path` leads to
// (under the link rule of Locate): reading and writing for the user, who
// owns the backup, and for the document's group and others no more than the
// document grants them; 0600 when the document's rights cannot be had.
mode_t BackupMode(const std::string& path);

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG instead
// of ending the process by SIGXFSZ, unless the program handles that signal
// itself. Called before every replacement of a file.
void IgnoreFileSizeSignal();

// A regular file open for reading under a shared lock; closed on destruction.
class ReadableFile {
 public:
  // Fails with EFOpenError: missing, not a regular file, unreadable, or
  // locked for writing by another program.
  explicit ReadableFile(const std::string& fileName);
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // Every byte before the file's first NUL, which ends the reading, or up to
  // end of file without one; `cutAtNul`, when given, says whether it was a
  // NUL. EInvalidOperation when the size does not fit a signed 32-bit count
  // (before anything is read), or when more than `capacity` bytes come before
  // the first NUL or the end (once that much is read); EFOpenError on a read
  // error.
  std::string ReadAll(std::size_t capacity = std::numeric_limits<std::size_t>::max(),
                      bool* cutAtNul = nullptr);

  // For reading in pieces: up to `size` bytes into `to`, 0 at the end of the
  // file (EFOpenError on a read error), and back to the first byte.
  std::size_t ReadSome(char* to, std::size_t size);
  void Rewind();

  // The file's size now, in bytes.
  std::uintmax_t Size() const;

 private:
  std::string fileName_;
  int fd_ = -1;
};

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
  void WriteInPlace(std::string_view bytes);
  bool TakeOverRights(const struct stat& old);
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
  int fd_ = -1;     // the new file
  int oldFd_ = -1;  // the old file, held under a write lock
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
