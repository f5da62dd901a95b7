// map_watch NAME: prints "ready" once it watches the X display, then, when a top-level window
// named NAME is mapped, prints the CLOCK_MONOTONIC time of that moment in seconds and exits. The
// side-by-side script starts a program between the two lines to time its start-up to the window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: map_watch NAME\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "map_watch: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify) continue;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char* name = nullptr;
    const bool named = XFetchName(display, event.xmap.window, &name) && name;
    const bool match = named && std::strcmp(name, argv[1]) == 0;
    if (name) XFree(name);
    if (match) {
      std::printf("%.6f\n", double(now.tv_sec) + double(now.tv_nsec) / 1e9);
      break;
    }
  }
  XCloseDisplay(display);
  return 0;
}
