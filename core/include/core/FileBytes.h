// Whole files as byte strings, read and written under the document's rules,
// for callers that keep the text themselves rather than in a TextHolder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Encoding.h"
#include "core/Failures.h"

namespace slimora {
namespace detail {
struct WalkedFolders;
}  // namespace detail

// Every byte of the file, read as a load reads it: only an existing regular
// file, under a shared lock, at most 2 GiB - 1 bytes. Fails as a load does
// (EFOpenError, EInvalidOperation, EOutOfMemory), and for a file whose bytes
// hold the end of a text (TextEnd) in `encoding`, or else in the encoding its
// first bytes show (DetectEncoding), which is read no further than that:
// ENulUnitError for a U+0000 unit in UTF-16, ENulByteError for a NUL byte in
// the other encodings.
std::string ReadFileBytes(const std::string& fileName,
                          std::optional<TextEncoding> encoding = std::nullopt);

// Every byte of the open descriptor `fd` (standard input) up to its end, at
// most kMaxDocument of them (EInvalidOperation past that), read straight into
// the result; EFOpenError naming `name` on a read error.
std::string ReadStream(int fd, const std::string& name);

// The failure for bytes of `fileName` that hold the end of a text in
// `encoding`, as ReadFileBytes gives it.
[[noreturn]] void RefuseTextEnd(const std::string& fileName, TextEncoding encoding);

// Writes exactly `bytes` as a save does: links are followed, an existing
// file keeps its permissions, a read-only or locked one is refused, and the
// file is replaced whole only once every byte is on disk. An existing file
// in a folder that takes no new file from the user (no right to write it,
// append-only or immutable) is written in place when the file itself may be
// written: its room is reserved first, so that a full disk or a size limit
// changes nothing, but a write that fails after that can leave it partly
// written (EWriteError).
void SaveFileBytes(const std::string& fileName, std::string_view bytes);

// Writes exactly `bytes` as the backup of the document `fileName`, under
// DocumentText::BackupFileName(fileName), as a save writes a file, but as a
// file of the user's own whatever it replaces: it gets at most the
// document's rights for the document's group and for others (the umask on
// top) and nothing of the old backup's owner, mode, ACL or attributes. In a
// sticky folder that everybody may write, an old backup of neither the user
// nor the folder's owner is not replaced (EFCreateError naming the backup).
void SaveBackupBytes(const std::string& fileName, std::string_view bytes);

// A file read piece by piece, under the same rules as ReadFileBytes (the
// shared lock is held until the reader is destroyed), for files too large
// to hold twice; or read whole, by a caller that picks the way by the size
// the open saw, opening the file once.
class FileReader {
 public:
  // EFOpenError as for a load; EInvalidOperation for more than 2 GiB - 1 bytes.
  explicit FileReader(const std::string& fileName);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  const std::string& FileName() const;

  // The file's size when it was opened, in bytes.
  std::uintmax_t Size() const;

  // Whether the open descriptor `fd` is this very file; false when that
  // cannot be told.
  bool SameFileAs(int fd) const;

  // Every byte of the file, as ReadFileBytes(FileName(), encoding) reads them
  // and with its failures; only before anything else is read.
  std::string ReadAll(std::optional<TextEncoding> encoding);

  // Up to `size` bytes into `to`; 0 at the end. EFOpenError on a read error,
  // EInvalidOperation once more than 2 GiB - 1 bytes have been read.
  std::size_t Read(char* to, std::size_t size);

  // Back to the first byte.
  void Rewind();

  // Drops the shared lock, for a caller that replaces the file it reads
  // (whose replacement takes the write lock) and reads on meanwhile.
  void Unlock();

 private:
  struct Readable;
  std::unique_ptr<Readable> file_;
  std::size_t read_ = 0;
};

// An output written piece by piece, with the rules of WriteOutputFile: it
// takes its name on Commit, and without a commit nothing of it is left. An
// existing file written in place (as SaveFileBytes writes one) gets its
// bytes only on Commit: until then they are held in memory.
class OutputFile {
 public:
  OutputFile(const std::string& fileName, bool flush);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends bytes; EWriteError when the file does not take all of them.
  void Write(std::string_view bytes);

  // Appends `last` and puts the file in place under its name. EWriteError on
  // failure. Bytes given here are not copied for a file written in place.
  void Commit(std::string_view last = {});

 private:
  struct Replacement;
  std::unique_ptr<Replacement> file_;
};

// A backup written piece by piece, with the rules of SaveBackupBytes: it
// takes its name on Commit, and without a commit nothing of it is left and an
// old backup stays as it was.
class BackupFile {
 public:
  // The backup of the document `fileName`.
  explicit BackupFile(const std::string& fileName);
  ~BackupFile();
  BackupFile(const BackupFile&) = delete;
  BackupFile& operator=(const BackupFile&) = delete;

  void Write(std::string_view bytes);
  void Commit();

 private:
  struct Replacement;
  std::unique_ptr<Replacement> file_;
};

// Writes an output that can be made again: replaced as SaveFileBytes
// replaces a file (with the same rules for links, rights and locks, never
// half-written but for the same writing in place), but without waiting for
// the disk unless `flush`.
void WriteOutputFile(const std::string& fileName, std::string_view bytes, bool flush);

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG, which
// is reported like a full disk, instead of ending the process by SIGXFSZ;
// unless the program handles that signal itself. Every save and output file
// does so before it writes; a program that writes elsewhere too (standard
// output) calls it before it writes anything.
void FailWritesPastFileSizeLimit();

// Makes the folder `path` and every missing folder on its way (the umask
// applies), under the rule for links that file writes follow: another user's
// link in a sticky folder that everybody may write is not followed, so no
// folder is made where it leads. Folders that exist already, also ones made
// by somebody else meanwhile, will do. False, with errno set, when the path
// cannot be made a folder.
bool MakeFolders(const std::string& path);

// While one lives on a thread, the files that thread reads and writes find
// their folders among those it has walked already: each folder on their
// paths is walked once, under the same rule for links, and held open, instead
// of once for every file. Each folder is then the one its path led to when it
// was first walked, also if it is renamed meanwhile: for a run over many
// files (the command line's workers), not for a program that stays open
// while folders change under it. Ones made on one thread nest. Each held
// folder takes a file descriptor: at most `most` (at least one) are held,
// those used last; a worker that takes its files folder by folder needs its
// inputs' folder and its outputs'.
class KeepWalkedFolders {
 public:
  explicit KeepWalkedFolders(std::size_t most = 4);
  ~KeepWalkedFolders();
  KeepWalkedFolders(const KeepWalkedFolders&) = delete;
  KeepWalkedFolders& operator=(const KeepWalkedFolders&) = delete;

 private:
  std::unique_ptr<detail::WalkedFolders> folders_;
  detail::WalkedFolders* outer_;
};

}  // namespace slimora
