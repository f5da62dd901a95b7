// Drops URIs on a window the way a file manager does, through the XDND protocol (version 5): so
// that tests under a bare X server can drag a file onto the program as a user would.
// Usage: xdrop WINDOW-ID ROOT-X ROOT-Y URI...   Exits 0 once the target said it finished, 1 when
// it refused the drop or did not answer in time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Display* display;
Window source;
Atom atom(const char* name) { return XInternAtom(display, name, False); }

void sendXdnd(Window target, const char* message, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = atom(message);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(source);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// Hands the URI list to whoever asks for the drag's selection.
void answer(const XSelectionRequestEvent& request, const std::string& uris) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = None;
  if (request.target == atom("TARGETS")) {
    const Atom targets[] = {atom("text/uri-list"), atom("TARGETS")};
    XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), 2);
    reply.xselection.property = request.property;
  } else if (request.target == atom("text/uri-list")) {
    XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
    reply.xselection.property = request.property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

// Serves selection requests until a client message named `wanted` arrives; false after 10 s.
bool waitFor(const char* wanted, const std::string& uris, XClientMessageEvent* got) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionRequest) answer(event.xselectionrequest, uris);
      if (event.type == ClientMessage && event.xclient.message_type == atom(wanted)) {
        *got = event.xclient;
        return true;
      }
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ::poll(&fd, 1, 50);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: xdrop WINDOW-ID ROOT-X ROOT-Y URI...\n");
    return 2;
  }
  display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xdrop: cannot open the display\n");
    return 1;
  }
  const Window target = std::strtoul(argv[1], nullptr, 0);
  const long x = std::strtol(argv[2], nullptr, 10);
  const long y = std::strtol(argv[3], nullptr, 10);
  std::string uris;
  for (int i = 4; i < argc; ++i) uris += std::string(argv[i]) + "\r\n";

  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);
  constexpr long kVersion = 5;
  sendXdnd(target, "XdndEnter", kVersion << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
  sendXdnd(target, "XdndPosition", 0, (x << 16) | y, CurrentTime, static_cast<long>(atom("XdndActionCopy")));
  XClientMessageEvent reply;
  if (!waitFor("XdndStatus", uris, &reply)) {
    std::fprintf(stderr, "xdrop: the window did not answer the drag\n");
    return 1;
  }
  if (!(reply.data.l[1] & 1)) {
    sendXdnd(target, "XdndLeave", 0, 0, 0, 0);
    std::fprintf(stderr, "xdrop: the window refused the drop\n");
    return 1;
  }
  sendXdnd(target, "XdndDrop", 0, CurrentTime, 0, 0);
  if (!waitFor("XdndFinished", uris, &reply)) {
    std::fprintf(stderr, "xdrop: the window did not finish the drop\n");
    return 1;
  }
  XCloseDisplay(display);
  return 0;
}
