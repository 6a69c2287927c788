#include "core/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace slimora {

bool ReserveStandardStreams() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The opposite of the stream's direction, so that its use fails instead
    // of reading nothing or writing into nothing as a success. Not closed on
    // exec: the descriptor stands for the stream in children too.
    const int mode = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
    const int opened = ::open("/dev/null", mode | O_NOCTTY);
    if (opened < 0) return false;
    // The lowest free number, which is this one once those below it are
    // open; dup2 puts it there whatever open chose.
    if (opened != fd) {
      const int moved = ::dup2(opened, fd);
      ::close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}

std::string ShownOnOneLine(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == '\\') {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace slimora
