// A regular file read under a shared lock, as a load reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/files/UniqueFd.h"

namespace slimora::detail {

// A regular file open for reading under a shared lock; closed on destruction.
class ReadableFile {
 public:
  // Fails with EFOpenError: missing, not a regular file, unreadable, or
  // locked for writing by another program.
  explicit ReadableFile(const std::string& fileName);
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // Every byte before the file's first NUL, which ends the reading, or up to
  // end of file without one; `cutAtNul`, when given, says whether it was a
  // NUL. The NUL is a unit of `nulUnitOf(head)` bytes at an offset that is a
  // multiple of it, `head` being the file's first `headSize` bytes as they
  // are (all of them when there are fewer): with 2 (UTF-16) a unit of two
  // NUL bytes, and single NUL bytes are read on. The file is read once, from
  // the current offset, which must be the start. EInvalidOperation when the
  // size does not fit a signed 32-bit count (before anything is read), or
  // when more than `capacity` bytes come before the first NUL or the end
  // (once that much is read); EFOpenError on a read error.
  std::string ReadAll(std::size_t capacity, bool* cutAtNul, std::size_t headSize,
                      const std::function<std::size_t(std::string_view)>& nulUnitOf);

  // For reading in pieces: up to `size` bytes into `to`, 0 at the end of the
  // file (EFOpenError on a read error), and back to the first byte.
  std::size_t ReadSome(char* to, std::size_t size);
  void Rewind();

  // Drops the shared lock, for a caller that goes on reading the file while
  // it replaces it, under the write lock its replacement takes.
  void Unlock();

  // The file's size when it was opened, in bytes. A file that grows or
  // shrinks under the reading is read to its end all the same (ReadAll).
  std::uintmax_t Size() const;

  // Whether the open descriptor `fd` is this very file; false when that
  // cannot be told.
  bool SameFileAs(int fd) const;

  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  UniqueFd fd_;
  std::uintmax_t size_ = 0;
  std::uintmax_t device_ = 0;
  std::uintmax_t inode_ = 0;
};

}  // namespace slimora::detail
