#include "core/FileBytes.h"

#include <limits>

#include "core/DocumentText.h"
#include "core/Utf16Text.h"
#include "core/files/ReadableFile.h"
#include "core/files/ReplacementFile.h"
#include "core/files/Rights.h"

namespace slimora {

std::string ReadFileBytes(const std::string& fileName, std::optional<TextEncoding> encoding) {
  return GuardMemory([&] {
    constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();
    detail::ReadableFile file(fileName);
    bool cutAtNul = false;
    if (encoding) {
      std::string bytes = file.ReadAll(kWhole, &cutAtNul, detail::NulUnitOf(*encoding));
      if (cutAtNul) RefuseTextEnd(fileName, *encoding);
      return bytes;
    }
    // A file without a NUL byte is read once, its encoding seen in its own
    // first bytes, and is then no UTF-16 that would read on past a NUL. Only
    // one with a NUL is read again from the start: its head to know its
    // encoding, and then in UTF-16 as far as a NUL unit.
    std::string bytes = file.ReadAll(kWhole, &cutAtNul, 1);
    if (!cutAtNul) return bytes;
    bytes = std::string();
    file.Rewind();
    const TextEncoding in = DetectEncoding(file.ReadHead(kDetectLength + 1));
    if (detail::NulUnitOf(in) == 1) RefuseTextEnd(fileName, in);
    bytes = file.ReadAll(kWhole, &cutAtNul, detail::NulUnitOf(in));
    if (cutAtNul) RefuseTextEnd(fileName, in);
    return bytes;
  });
}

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
    detail::ReplacementFile file(DocumentText::BackupFileName(fileName), /*flush=*/true,
                                 detail::BackupMode(fileName));
    file.Write(bytes);
    file.Commit();
  });
}

struct FileReader::Readable {
  explicit Readable(const std::string& fileName) : file(fileName) {}
  detail::ReadableFile file;
};

FileReader::FileReader(const std::string& fileName) : file_(std::make_unique<Readable>(fileName)) {
  if (file_->file.Size() > kMaxDocument) throw EInvalidOperation();
}

FileReader::~FileReader() = default;

std::size_t FileReader::Read(char* to, std::size_t size) {
  const std::size_t got = file_->file.ReadSome(to, size);
  read_ += got;
  if (read_ > kMaxDocument) throw EInvalidOperation();
  return got;
}

void FileReader::Rewind() {
  file_->file.Rewind();
  read_ = 0;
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

void WriteOutputFile(const std::string& fileName, std::string_view bytes, bool flush) {
  GuardMemory([&] {
    OutputFile file(fileName, flush);
    file.Commit(bytes);
  });
}

void FailWritesPastFileSizeLimit() { detail::IgnoreFileSizeSignal(); }

}  // namespace slimora
