#pragma once
// Looking at other processes' windows on the X display, as a window manager would: found by
// process id, their title, size, size hints, icon and decoration hints, and closing them.
// Also a stand-in window manager that only announces its name.

#include <string>
#include <vector>

namespace till::test {

class X11Probe {
 public:
  X11Probe();  // opens $DISPLAY; throws without one
  ~X11Probe();
  X11Probe(const X11Probe&) = delete;
  X11Probe& operator=(const X11Probe&) = delete;

  // The mapped top-level windows whose _NET_WM_PID is pid.
  std::vector<unsigned long> windowsOf(int pid);
  // Waits (real time, up to 10 s) for a mapped window of pid whose role is role.
  unsigned long waitForWindow(int pid, const std::string& role = {});

  std::string title(unsigned long window);  // WM_NAME, "" when unset
  std::string role(unsigned long window);   // WM_WINDOW_ROLE
  bool hasProperty(unsigned long window, const char* name);
  void size(unsigned long window, int& width, int& height);
  bool minimumSize(unsigned long window, int& width, int& height);  // false when none is set
  // Whether _MOTIF_WM_HINTS asks for no decorations (the window draws its own title bar).
  bool decorationsOff(unsigned long window);
  std::vector<std::string> atomList(unsigned long window, const char* name);
  // Asks the window to close, as a window manager's close button does.
  void close(unsigned long window);

  void* display() const { return display_; }

 private:
  void* display_;
};

// Announces a window manager of that name on the root window, as EWMH describes.
class FakeWindowManager {
 public:
  explicit FakeWindowManager(const std::string& name);
  ~FakeWindowManager();
  FakeWindowManager(const FakeWindowManager&) = delete;
  FakeWindowManager& operator=(const FakeWindowManager&) = delete;

 private:
  X11Probe probe_;
  unsigned long check_ = 0;
};

}  // namespace till::test
