// Starts the real program on an X display (Xvfb), finds its "Slimora" window,
// closes it as a window manager would, and expects exit code 0.
//
//   program_smoke_test <path of slimora>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Returns an empty string when the window lacks the property or holds it in another type, so
// untitled windows simply fail the comparison in FindWindow.
std::string WindowName(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  // The length counts 32-bit units, so up to 4096 bytes of title are read.
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

// Searches depth first and returns 0 when nothing matches. The descent matters under a window
// manager that puts the program's window inside a frame of its own, where it is no direct child of
// the root.
Window FindWindow(Display* display, Window root, const std::string& title) {
  Window parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  // The call overwrites root with the screen's root window, so the starting window is not
  // available after it.
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (WindowName(display, children[i]) == title &&
        XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      found = children[i];
    } else {
      found = FindWindow(display, children[i], title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

void Close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // XSendEvent only queues the request. The wait in main makes no further X calls before the child
  // ends, so without this flush the message could stay in the buffer.
  XFlush(display);
}

int Fail(const char* what, pid_t child) {
  std::fprintf(stderr, "program smoke test: %s\n", what);
  // Zero or a negative pid would make kill signal a whole group of processes, so only a real child
  // is killed.
  if (child > 0) kill(child, SIGKILL);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: program_smoke_test <program>", 0);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return Fail("no X display", 0);

  const pid_t child = fork();
  if (child == 0) {
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (window == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    window = FindWindow(display, DefaultRootWindow(display), "Slimora");
  }
  if (window == 0) return Fail("no window titled Slimora appeared", child);
  Close(display, window);

  int status = 0;
  // 300 waits of 100 ms give the program about 30 seconds to end.
  for (int waited = 0; waited < 300; ++waited) {
    if (waitpid(child, &status, WNOHANG) == child) {
      XCloseDisplay(display);
      // waitpid has already reaped the child here, so 0 is passed and its old pid is not
      // signalled.
      if (!WIFEXITED(status)) return Fail("the program did not exit normally", 0);
      if (WEXITSTATUS(status) != 0) return Fail("the program exited with a nonzero code", 0);
      std::puts("program smoke test: window found, closed, exit code 0");
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return Fail("the program did not end after its window was closed", child);
}
