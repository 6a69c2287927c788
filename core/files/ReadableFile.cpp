#include "core/files/ReadableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/Failures.h"
#include "core/WrittenString.h"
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
  device_ = info.st_dev;
  inode_ = info.st_ino;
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

// `bytes` made `size` long (no shorter than now), keeping its bytes and
// leaving the new ones as they come, for a read to fill: zeroing a whole
// file's buffer first would cost a pass over it.
void Enlarge(std::string& bytes, std::size_t size) {
  bytes = WrittenString(size, [&](char* to) noexcept {
    std::memcpy(to, bytes.data(), bytes.size());
    return size;
  });
}

}  // namespace

std::string ReadableFile::ReadAll(std::size_t capacity, bool* cutAtNul, std::size_t headSize,
                                  const std::function<std::size_t(std::string_view)>& nulUnitOf) {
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
  // ended inside, once the head has told their size: until then the bytes
  // are only read.
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::string bytes;
  Enlarge(bytes, std::min(size, kChunk));
  std::size_t filled = 0;
  std::size_t nulUnit = 0;  // not known before the head is read
  for (bool end = false; !end;) {
    const std::size_t scanFrom = nulUnit == 0 ? 0 : filled - filled % nulUnit;
    if (filled == bytes.size()) {
      if (filled < size) {
        Enlarge(bytes, size);
        continue;
      }
      // Full: look for a byte beyond the size the file had when it was opened.
      char probe;
      if (ReadSome(&probe, 1) == 0) {
        end = true;
      } else {
        if (bytes.size() >= kMaxDocument) throw EInvalidOperation();
        Enlarge(bytes, std::min(kMaxDocument, bytes.size() + bytes.size() / 2 + 4096));
        bytes[filled++] = probe;
      }
    } else {
      const std::size_t got =
          ReadSome(bytes.data() + filled, std::min(kChunk, bytes.size() - filled));
      end = got == 0;
      filled += got;
    }
    if (nulUnit == 0) {
      if (filled < headSize && !end) continue;
      nulUnit = nulUnitOf(std::string_view(bytes.data(), std::min(filled, headSize)));
    }
    const std::size_t nul = FindNul(bytes.data(), scanFrom, filled, nulUnit);
    // The text only grows when its line breaks are made CR LF: more bytes
    // than the capacity before the first NUL cannot fit, and the rest need not
    // be read, held or normalised.
    if (nul > capacity) throw EInvalidOperation();
    if (nul != filled) {
      if (cutAtNul != nullptr) *cutAtNul = true;
      filled = nul;
      break;
    }
  }
  bytes.resize(filled);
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

void ReadableFile::Unlock() { UnlockWholeFile(fd_.Get()); }

std::uintmax_t ReadableFile::Size() const { return size_; }

bool ReadableFile::SameFileAs(int fd) const {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

}  // namespace slimora::detail
