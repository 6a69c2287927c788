/*
 * Moves documents between files and memory as raw bytes. Reading by name goes through a locked
 * ReadableFile and ends in an exception when the text holds a NUL of its encoding, while a stream
 * is read to its end with no look at its content. Writing goes through a ReplacementFile, which
 * touches the old file only on Commit, so an exception before that leaves it as it was.
 * FileReader, OutputFile and BackupFile wrap those two classes for work in pieces, and the free
 * functions do the whole job in one call.
 */
#include "core/FileBytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/DocumentText.h"
#include "core/Utf16Text.h"
#include "core/WrittenString.h"
#include "core/files/ReadableFile.h"
#include "core/files/ReplacementFile.h"
#include "core/files/Rights.h"

namespace slimora {

namespace {

// Every byte of the open file, read from its start no further than the end of
// its text, which is refused.
std::string ReadWhole(detail::ReadableFile& file, std::optional<TextEncoding> encoding) {
  TextEncoding in = TextEncoding::ShiftJis;
  bool cutAtNul = false;
  // The callback settles the encoding from the head of the file, since the width of a NUL depends
  // on it, and leaves it in `in` for the refusal below.
  std::string bytes = file.ReadAll(std::numeric_limits<std::size_t>::max(), &cutAtNul,
                                   kDetectLength + 1, [&](std::string_view head) {
                                     in = encoding ? *encoding : DetectEncoding(head);
                                     return detail::NulUnitOf(in);
                                   });
  if (cutAtNul) RefuseTextEnd(file.FileName(), in);
  return bytes;
}

}  // namespace

std::string ReadFileBytes(const std::string& fileName, std::optional<TextEncoding> encoding) {
  return GuardMemory([&] {
    detail::ReadableFile file(fileName);
    return ReadWhole(file, encoding);
  });
}

// Reads from the descriptor's current position and leaves it open for the caller.
std::string ReadStream(int fd, const std::string& name) {
  return GuardMemory([&] {
    std::string bytes;
    std::size_t filled = 0;
    for (;;) {
      if (filled == bytes.size()) {
        if (bytes.size() >= kMaxDocument) {
          // The buffer is full at the limit: one more byte tells a stream of exactly kMaxDocument
          // bytes, which is accepted, from a longer one. The byte read is lost, which does no harm
          // as the throw follows.
          char probe;
          const ssize_t more = ::read(fd, &probe, 1);
          if (more == 0) break;
          if (more < 0 && errno == EINTR) continue;
          if (more < 0) throw EFOpenError(name);
          throw EInvalidOperation();
        }
        // Larger, keeping the bytes read and leaving the rest for the reads
        // to fill, without zeroing it first.
        const std::size_t size =
            std::min(kMaxDocument, std::max<std::size_t>(1 << 16, bytes.size() * 2));
        bytes = detail::WrittenString(size, [&](char* to) noexcept {
          std::memcpy(to, bytes.data(), filled);
          return size;
        });
      }
      const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got == 0) break;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw EFOpenError(name);
      filled += static_cast<std::size_t>(got);
    }
    // Cuts off the tail that no read has filled.
    bytes.resize(filled);
    return bytes;
  });
}

// Never returns: the encoding only chooses which exception is thrown.
void RefuseTextEnd(const std::string& fileName, TextEncoding encoding) {
  if (detail::IsUtf16(encoding)) throw ENulUnitError(fileName);
  throw ENulByteError(fileName);
}

void SaveFileBytes(const std::string& fileName, std::string_view bytes) {
  GuardMemory([&] {
    detail::ReplacementFile file(fileName);
    file.Commit(bytes);
  });
}

void SaveBackupBytes(const std::string& fileName, std::string_view bytes) {
  GuardMemory([&] {
    BackupFile file(fileName);
    file.Write(bytes);
    file.Commit();
  });
}

struct FileReader::Readable {
  explicit Readable(const std::string& fileName) : file(fileName) {}
  detail::ReadableFile file;
};

FileReader::FileReader(const std::string& fileName) : file_(std::make_unique<Readable>(fileName)) {
  // Refuses a file too large before any read; Read counts as well, because the file's size may
  // change afterwards.
  if (file_->file.Size() > kMaxDocument) throw EInvalidOperation();
}

FileReader::~FileReader() = default;

std::size_t FileReader::Read(char* to, std::size_t size) {
  const std::size_t got = file_->file.ReadSome(to, size);
  read_ += got;
  // The count runs over all calls since the last Rewind, so a second pass needs a Rewind first or
  // it adds to the first.
  if (read_ > kMaxDocument) throw EInvalidOperation();
  return got;
}

void FileReader::Rewind() {
  file_->file.Rewind();
  read_ = 0;
}

void FileReader::Unlock() { file_->file.Unlock(); }

const std::string& FileReader::FileName() const { return file_->file.FileName(); }

std::uintmax_t FileReader::Size() const { return file_->file.Size(); }

bool FileReader::SameFileAs(int fd) const { return file_->file.SameFileAs(fd); }

std::string FileReader::ReadAll(std::optional<TextEncoding> encoding) {
  std::string bytes = GuardMemory([&] { return ReadWhole(file_->file, encoding); });
  read_ += bytes.size();
  return bytes;
}

struct OutputFile::Replacement {
  Replacement(const std::string& fileName, bool flush) : file(fileName, flush) {}
  detail::ReplacementFile file;
};

OutputFile::OutputFile(const std::string& fileName, bool flush)
    : file_(std::make_unique<Replacement>(fileName, flush)) {}

OutputFile::~OutputFile() = default;

void OutputFile::Write(std::string_view bytes) { file_->file.Write(bytes); }

void OutputFile::Commit(std::string_view last) { file_->file.Commit(last); }

struct BackupFile::Replacement {
  // `fileName` is the document's: the backup's name and its permission bits are both derived from
  // it.
  explicit Replacement(const std::string& fileName)
      : file(DocumentText::BackupFileName(fileName), /*flush=*/true, detail::BackupMode(fileName)) {
  }
  detail::ReplacementFile file;
};

BackupFile::BackupFile(const std::string& fileName)
    : file_(std::make_unique<Replacement>(fileName)) {}

BackupFile::~BackupFile() = default;

void BackupFile::Write(std::string_view bytes) { file_->file.Write(bytes); }

void BackupFile::Commit() { file_->file.Commit(); }

void WriteOutputFile(const std::string& fileName, std::string_view bytes, bool flush) {
  GuardMemory([&] {
    OutputFile file(fileName, flush);
    file.Commit(bytes);
  });
}

void FailWritesPastFileSizeLimit() { detail::IgnoreFileSizeSignal(); }

}  // namespace slimora
