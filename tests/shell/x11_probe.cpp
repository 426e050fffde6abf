/*
 * Answers questions about X windows by reading their properties and attributes over one display
 * connection, held from constructor to destructor. Property reads share one path, readProperty,
 * which returns raw bytes with their type, format and item count, and its callers cast the bytes
 * to the layout they expect. waitForWindow polls windowsOf until a window fits, and the id it
 * returns is what the other queries take. The fake window manager uses the connection of a probe
 * of its own and announces itself through a tiny window that the root window points to.
 */
#include "x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace till::test {
namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

bool readProperty(Display* d, Window w, const char* name, Atom& type, int& format,
                  std::vector<unsigned char>& data, unsigned long& items) {
  Atom atom = XInternAtom(d, name, False);
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  // The length limit counts 32-bit units, so up to 4 MiB is read in one call. AnyPropertyType
  // accepts whatever type was stored, and a type of None means that the window has no such
  // property.
  if (XGetWindowProperty(d, w, atom, 0, 1 << 20, False, AnyPropertyType, &type, &format, &items, &after,
                         &raw) != Success ||
      type == None) {
    if (raw) XFree(raw);
    return false;
  }
  // Xlib hands format 32 items back as longs, not as 4-byte values. Where a long has 8 bytes,
  // three such items fill 24 bytes, and copying only 12 would cut the list in half.
  std::size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
  data.assign(raw, raw + items * unit);
  XFree(raw);
  return true;
}

// A text property of the window; "" when it is unset.
std::string textProperty(Display* d, Window w, const char* name) {
  Atom type;
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> data;
  if (!readProperty(d, w, name, type, format, data, items)) return {};
  return std::string(data.begin(), data.end());
}

}  // namespace

X11Probe::X11Probe() : display_(XOpenDisplay(nullptr)) {
  if (!display_) throw std::runtime_error("no X display");
}

X11Probe::~X11Probe() { XCloseDisplay(dpy(display_)); }

std::vector<unsigned long> X11Probe::windowsOf(int pid) {
  Display* d = dpy(display_);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<unsigned long> out;
  // Only direct children of the root are listed, so a window nested inside another one is not
  // found.
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    Atom type;
    int format = 0;
    unsigned long items = 0;
    std::vector<unsigned char> data;
    // The count is checked before the value is read below, so a window with an empty pid property
    // is skipped like one without it.
    if (!readProperty(d, children[i], "_NET_WM_PID", type, format, data, items) || items != 1) continue;
    if (static_cast<int>(*reinterpret_cast<long*>(data.data())) != pid) continue;
    XWindowAttributes attrs;
    if (XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable)
      out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

unsigned long X11Probe::waitForWindow(int pid, const std::string& wantedRole) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    for (unsigned long w : windowsOf(pid)) {
      // An empty wanted role accepts the first window found; otherwise the role must match
      // exactly.
      if (wantedRole.empty() || role(w) == wantedRole) return w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("no window of process " + std::to_string(pid) + " appeared");
}

std::string X11Probe::title(unsigned long window) { return textProperty(dpy(display_), window, "WM_NAME"); }

std::string X11Probe::role(unsigned long window) {
  return textProperty(dpy(display_), window, "WM_WINDOW_ROLE");
}

bool X11Probe::hasProperty(unsigned long window, const char* name) {
  Atom type;
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> data;
  // A property that exists but holds no items counts as absent.
  return readProperty(dpy(display_), window, name, type, format, data, items) && items > 0;
}

void X11Probe::size(unsigned long window, int& width, int& height) {
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy(display_), window, &attrs);
  width = attrs.width;
  height = attrs.height;
}

bool X11Probe::minimumSize(unsigned long window, int& width, int& height) {
  XSizeHints hints{};
  long supplied = 0;
  // The hints can exist without a minimum size, so the flag decides. On false, width and height
  // keep the caller's values.
  if (!XGetWMNormalHints(dpy(display_), window, &hints, &supplied) || !(hints.flags & PMinSize)) return false;
  width = hints.min_width;
  height = hints.min_height;
  return true;
}

bool X11Probe::decorationsOff(unsigned long window) {
  Atom type;
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> data;
  // The third item holds the decorations, so a shorter property cannot answer the question.
  if (!readProperty(dpy(display_), window, "_MOTIF_WM_HINTS", type, format, data, items) || items < 3)
    return false;
  auto* fields = reinterpret_cast<long*>(data.data());
  // The decorations value counts only when its flag is set: flags 2 with decorations 0 gives true,
  // while flags 0 with decorations 0 gives false.
  bool decorationsGiven = fields[0] & 2;  // MWM_HINTS_DECORATIONS
  return decorationsGiven && fields[2] == 0;
}

std::vector<std::string> X11Probe::atomList(unsigned long window, const char* name) {
  Atom type;
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> data;
  std::vector<std::string> out;
  if (!readProperty(dpy(display_), window, name, type, format, data, items)) return out;
  auto* atoms = reinterpret_cast<Atom*>(data.data());
  for (unsigned long i = 0; i < items; ++i) {
    char* text = XGetAtomName(dpy(display_), atoms[i]);
    out.emplace_back(text ? text : "");
    if (text) XFree(text);
  }
  return out;
}

void X11Probe::close(unsigned long window) {
  Display* d = dpy(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window, which decides
  // itself whether to close. The flush is needed because Xlib only queues the request.
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
}

FakeWindowManager::FakeWindowManager(const std::string& name) {
  Display* d = dpy(probe_.display());
  Window root = DefaultRootWindow(d);
  // The window lies off the screen and is never mapped; it exists to carry properties.
  check_ = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
  Atom supporting = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Window check = check_;
  // The window names itself as well as being named by the root. Clients compare the two to tell a
  // running window manager from a property left behind by one that has gone.
  XChangeProperty(d, check, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  XChangeProperty(d, root, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  XChangeProperty(d, check, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  // Waits until the server has handled the requests, so a program started after this sees the
  // announcement.
  XSync(d, False);
}

FakeWindowManager::~FakeWindowManager() {
  Display* d = dpy(probe_.display());
  // The root's pointer goes before the window does, so that it does not name a destroyed window.
  XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
  XDestroyWindow(d, check_);
  XSync(d, False);
}

}  // namespace till::test
