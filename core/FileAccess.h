// Reading and replacing whole files on POSIX, with the failure kinds and
// sharing rules of the document operations.
#pragma once

#include <string>
#include <string_view>

namespace slimora::detail {

// A regular file open for reading under a shared lock; closed on destruction.
class ReadableFile {
 public:
  // Fails with EFOpenError: missing, not a regular file, unreadable, or
  // locked for writing by another program.
  explicit ReadableFile(const std::string& fileName);
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // Every byte up to end of file. EInvalidOperation when the size does not
  // fit a signed 32-bit count (before anything is read), EFOpenError on a
  // read error.
  std::string ReadAll();

 private:
  std::string fileName_;
  int fd_ = -1;
};

// The replacement of one file: bytes go to a new file in the same folder,
// which takes the name only on Commit. Without a commit the new file is
// removed again and the old one stays as it was.
class ReplacementFile {
 public:
  // Fails with EFCreateError when the file cannot be created or replaced.
  explicit ReplacementFile(const std::string& fileName);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Appends bytes; EWriteError when the file does not take all of them.
  void Write(std::string_view bytes);

  // Flushes the bytes to disk and puts the new file in place of the old.
  // EWriteError on failure.
  void Commit();

 private:
  void Discard() noexcept;

  std::string target_;     // the file that is replaced, links followed
  std::string folder_;     // target_'s folder
  std::string temporary_;  // the new file until it takes the name
  int fd_ = -1;            // the new file
  int oldFd_ = -1;         // the old file, held under a write lock
};

}  // namespace slimora::detail
