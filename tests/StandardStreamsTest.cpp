// The standard descriptors that the program reserves at start-up: a closed
// one gets /dev/null against its direction, an open one stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/StandardStreams.h"
#include "tests/ChildProcess.h"
#include "tests/TempFolder.h"

namespace slimora {
namespace {

// What a descriptor is: the file it reaches and the way it was opened.
struct Held {
  dev_t device = 0;
  ino_t inode = 0;
  int access = -1;  // O_RDONLY, O_WRONLY or O_RDWR; -1 when closed
};

Held HeldBy(int fd) {
  Held held;
  struct stat info {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fstat(fd, &info) != 0) return held;
  held.device = info.st_dev;
  held.inode = info.st_ino;
  held.access = flags & O_ACCMODE;
  return held;
}

struct ClosedCase {
  const char* why;
  bool closed[3];  // descriptors 0, 1 and 2
};

void PrintTo(const ClosedCase& row, std::ostream* out) { *out << row.why; }

class ReserveStandardStreamsTest : public ::testing::TestWithParam<ClosedCase> {};

// In a child, whose descriptors the test may close: each closed one must
// come back on /dev/null, against its direction, and refuse its use with
// EBADF; each open one must still reach its own file as before; and the next
// file opened must get none of the three numbers. The child's exit status
// names the first check that failed.
TEST_P(ReserveStandardStreamsTest, ClosedOnesGetDevNullTheWrongWayRound) {
  const ClosedCase& row = GetParam();
  const testing::TempFolder folder;
  const std::string own = folder / "own";
  testing::WriteFile(own, "bytes");
  const int status = testing::InChild([&] {
    Held before[3];
    for (int fd = 0; fd < 3; ++fd) {
      if (row.closed[fd]) {
        ::close(fd);
      } else {
        // A file of the test's own, read and written, that must stay.
        const int opened = ::open(own.c_str(), O_RDWR);
        if (opened < 0 || ::dup2(opened, fd) != fd) return 10;
        ::close(opened);
        before[fd] = HeldBy(fd);
      }
    }
    if (!ReserveStandardStreams()) return 11;
    struct stat null {};
    if (::stat("/dev/null", &null) != 0) return 12;
    for (int fd = 0; fd < 3; ++fd) {
      const Held now = HeldBy(fd);
      if (!row.closed[fd]) {
        if (now.device != before[fd].device || now.inode != before[fd].inode ||
            now.access != O_RDWR) {
          return 20 + fd;
        }
        continue;
      }
      if (now.device != null.st_dev || now.inode != null.st_ino) return 30 + fd;
      if (now.access != (fd == 0 ? O_WRONLY : O_RDONLY)) return 40 + fd;
      char byte = 'x';
      const ssize_t used = fd == 0 ? ::read(fd, &byte, 1) : ::write(fd, &byte, 1);
      if (used != -1 || errno != EBADF) return 50 + fd;
    }
    const int next = ::open(own.c_str(), O_RDONLY);
    if (next <= 2) return 60;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

const ClosedCase kClosedCases[] = {
    {"none closed", {false, false, false}},
    {"standard input", {true, false, false}},
    {"standard output", {false, true, false}},
    {"standard error", {false, false, true}},
    {"input and error, around an open output", {true, false, true}},
    {"all three", {true, true, true}},
};

INSTANTIATE_TEST_SUITE_P(Table, ReserveStandardStreamsTest, ::testing::ValuesIn(kClosedCases),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

}  // namespace
}  // namespace slimora
