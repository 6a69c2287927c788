#include "core/files/ReadableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/Failures.h"
#include "core/files/Locks.h"
#include "core/files/Paths.h"
#include "core/files/Refusals.h"
#include "core/files/SystemCalls.h"

namespace slimora::detail {
namespace {

constexpr std::size_t kMaxDocument = std::numeric_limits<std::int32_t>::max();

}  // namespace

ReadableFile::ReadableFile(const std::string& fileName) : fileName_(fileName) {
  if (!UsableName(fileName)) throw EFOpenError(fileName, EINVAL);
  Location location;
  // O_NONBLOCK so that a named pipe cannot hang the open; it is refused below.
  fd_ = OpenLocated(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, location);
  if (!fd_) throw EFOpenError(fileName);
  struct stat info {};
  if (::fstat(fd_.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !LockWholeFile(fd_.Get(), F_RDLCK)) {
    // The descriptor goes with the object that a throw leaves unmade.
    throw EFOpenError(fileName, ReasonOfKind(info));
  }
  size_ = static_cast<std::uintmax_t>(info.st_size);
}

namespace {

// The offset of the first NUL unit among bytes[from, to) (from a multiple of
// `unit`), or `to` without one; a unit cut by `to` is not looked at.
std::size_t FindNul(const char* bytes, std::size_t from, std::size_t to, std::size_t unit) {
  if (unit == 1) {
    const void* nul = std::memchr(bytes + from, '\0', to - from);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : to;
  }
  for (std::size_t p = from; p + 1 < to; p += 2) {
    if (bytes[p] == '\0' && bytes[p + 1] == '\0') return p;
  }
  return to;
}

}  // namespace

std::string ReadableFile::ReadAll(std::size_t capacity, bool* cutAtNul, std::size_t nulUnit) {
  const std::uintmax_t fileSize = Size();
  if (fileSize > kMaxDocument) throw EInvalidOperation();
  const auto size = static_cast<std::size_t>(fileSize);
  if (cutAtNul != nullptr) *cutAtNul = false;

  // The text ends at the first NUL, so each chunk is looked through as it
  // comes in and nothing after a NUL is read. The first chunk has a buffer of
  // its own size, so that a file with an early NUL costs no buffer of the
  // file's size; then one buffer of that size. A file that grows meanwhile
  // is read on to its end, one that shrinks gives only the bytes that were
  // there. Units are looked at from the start of the one that a chunk
  // ended inside.
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::string bytes(std::min(size, kChunk), '\0');
  std::size_t filled = 0;
  for (;;) {
    std::size_t got = 0;
    if (filled == bytes.size()) {
      if (filled < size) {
        bytes.resize(size);
        continue;
      }
      // Full: look for a byte beyond the size the file had when it was opened.
      char probe;
      if (ReadSome(&probe, 1) == 0) break;
      if (bytes.size() >= kMaxDocument) throw EInvalidOperation();
      bytes.resize(std::min(kMaxDocument, bytes.size() + bytes.size() / 2 + 4096));
      bytes[filled] = probe;
      got = 1;
    } else {
      got = ReadSome(bytes.data() + filled, std::min(kChunk, bytes.size() - filled));
      if (got == 0) break;
    }
    const std::size_t end = filled + got;
    const std::size_t nul = FindNul(bytes.data(), filled - filled % nulUnit, end, nulUnit);
    filled = nul;
    // The text only grows when its line breaks are made CR LF: more bytes
    // than the capacity before the first NUL cannot fit, and the rest need not
    // be read, held or normalised.
    if (filled > capacity) throw EInvalidOperation();
    if (nul != end) {
      if (cutAtNul != nullptr) *cutAtNul = true;
      break;
    }
  }
  bytes.resize(filled);
  return bytes;
}

std::string ReadableFile::ReadHead(std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t filled = 0;
  while (filled < size) {
    const std::size_t got = ReadSome(bytes.data() + filled, size - filled);
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  Rewind();
  return bytes;
}

std::size_t ReadableFile::ReadSome(char* to, std::size_t size) {
  for (;;) {
    const ssize_t got = sys::Read(fd_.Get(), to, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw EFOpenError(fileName_);
  }
}

void ReadableFile::Rewind() {
  if (::lseek(fd_.Get(), 0, SEEK_SET) != 0) throw EFOpenError(fileName_);
}

std::uintmax_t ReadableFile::Size() const { return size_; }

}  // namespace slimora::detail
