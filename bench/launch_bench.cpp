// The launch of the built bundle as a cashier starts it: from the start of build/bundle/tillfront
// to the first frame of the splash on screen, watched from outside on the X display (run it
// under Xvfb, in a D-Bus session with an unlocked keyring, as the tests run). The splash is
// taken to be on screen when the window's top centre shows its teal; nothing in the program
// knows it is measured. Each launch gets the same sandboxed documents folder, so after the
// first (not counted: it writes the first settings and warms the file cache) every launch
// finds a till that has run before. Prints each launch, then "launch_to_splash_ms <median>",
// "launch_to_window_ms <median>" (the window mapped, still empty) and
// "ratio_vs_budget launch_to_splash <median / 300 ms>".
// Usage: launch_bench [launches] [bundle] (default 10 launches of the bundle of this build).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

using Steady = std::chrono::steady_clock;

namespace {

constexpr double kBudgetMs = 300;
constexpr auto kGiveUp = std::chrono::seconds(10);

// The mapped top-level window whose _NET_WM_PID is pid, if there is one yet.
std::optional<Window> windowOf(Display* display, pid_t pid) {
  static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  std::optional<Window> found;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data && items == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid) {
      XWindowAttributes attrs;
      if (XGetWindowAttributes(display, children[i], &attrs) && attrs.map_state == IsViewable)
        found = children[i];
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

// The splash picture's teal at the top centre of the window (the toolkit's own background and
// the splash's white are grey).
bool showsSplash(Display* display, Window window) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display, window, &attrs) || attrs.width < 8 || attrs.height < 8) return false;
  XImage* image = XGetImage(display, window, attrs.width / 2, attrs.height / 10, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  const int red = static_cast<int>((pixel >> 16) & 0xFF);
  const int green = static_cast<int>((pixel >> 8) & 0xFF);
  const int blue = static_cast<int>(pixel & 0xFF);
  return green > red + 50 && blue > red + 50;
}

struct Launch {
  double window = 0;  // ms to the window mapped
  double splash = 0;  // ms to the splash drawn
};

// Ignores the X errors of a window that went away between two requests.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

std::optional<Launch> launchOnce(Display* display, const std::string& bundle) {
  const Steady::time_point start = Steady::now();
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // The window icon is looked up relative to the working directory, as scripts/run starts it.
    if (chdir(bundle.c_str()) != 0) _exit(126);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execl((bundle + "/tillfront").c_str(), "tillfront", static_cast<char*>(nullptr));
    _exit(127);
  }
  Launch launch;
  std::optional<Window> window;
  bool drawn = false;
  while (Steady::now() - start < kGiveUp) {
    if (!window) {
      window = windowOf(display, pid);
      if (window) launch.window = ms(start, Steady::now());
    }
    if (window && showsSplash(display, *window)) {
      launch.splash = ms(start, Steady::now());
      drawn = true;
      break;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (!drawn) return std::nullopt;
  return launch;
}

}  // namespace

int main(int argc, char** argv) {
  int launches = 10;
  if (argc > 1) std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), launches);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::puts("launch_bench: no display (run it under xvfb-run)");
    return 1;
  }
  const std::string bundle = argc > 2 ? argv[2] : TILL_BUNDLE_DIR;
  XSetErrorHandler(ignoreErrors);
  ScratchDir scratch("launch-bench");
  sandboxDocuments(scratch.path());

  std::vector<double> windows, splashes;
  for (int i = 0; i <= launches; ++i) {
    std::optional<Launch> launch = launchOnce(display, bundle);
    if (!launch) {
      std::printf("launch %d: no splash within %lld s\n", i, static_cast<long long>(kGiveUp.count()));
      XCloseDisplay(display);
      return 1;
    }
    std::printf("launch %d: window %.1f ms, splash %.1f ms%s\n", i, launch->window, launch->splash,
                i == 0 ? " (first run, not counted)" : "");
    if (i == 0) continue;
    windows.push_back(launch->window);
    splashes.push_back(launch->splash);
  }
  XCloseDisplay(display);
  std::printf("launch_to_splash_ms %.1f (min %.1f, max %.1f over %d launches)\n", median(splashes),
              *std::min_element(splashes.begin(), splashes.end()),
              *std::max_element(splashes.begin(), splashes.end()), launches);
  std::printf("launch_to_window_ms %.1f\n", median(windows));
  std::printf("ratio_vs_budget launch_to_splash %.2f\n", median(splashes) / kBudgetMs);
  return 0;
}
