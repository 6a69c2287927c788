// Runs a piece of a test in a child process, so that it can drop privileges
// or set limits without touching the test program itself.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace slimora::testing {

// Runs `body` in a child process and returns its exit status (what the body
// returned), or -1 when the child died. When `unprivileged` is set and the
// tests run as root, the child first becomes the user "nobody", so that
// permission checks apply as they do for the program's users.
inline int InChild(const std::function<int()>& body, bool unprivileged = false) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (unprivileged && ::geteuid() == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace slimora::testing
