#pragma once
// What the page benchmarks share, beside bench_support.h: the till's settings and record store
// opened offline in a sandboxed documents folder, and a window whose root holds the overlay
// host that a navigator draws into. Needs a display (test::initGtk) and the widget harness.

#include <gtkmm.h>

#include <string>

#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "platform/ui/overlay_host.h"
#include "quarn/quarn.h"
#include "support/test_env.h"
#include "support/ui_harness.h"

// The settings store and the box "MyBox" as a till started offline has them.
class OfflineTill {
 public:
  OfflineTill() {
    till::test::await(till::appStoragePref().init());
    till::test::await(till::Quarn().initVantle());
    till::setAppBox(till::test::await(till::Quarn().openBox("MyBox")));
    till::GlobalData::internetAvailable = false;
  }
  ~OfflineTill() { till::setAppBox(nullptr); }
  OfflineTill(const OfflineTill&) = delete;
  OfflineTill& operator=(const OfflineTill&) = delete;

 private:
  till::test::DocumentsSandbox sandbox_;
};

// A shown-later window of the size; its root box holds the overlay host, grown to the window.
struct PageWindow {
  PageWindow(int width, int height) : window(width, height), host(added(window, root)) {
    host.overlay().set_hexpand(true);
    host.overlay().set_vexpand(true);
  }
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  till::test::TestWindow window;
  Gtk::Box root;
  till::OverlayHost host;

 private:
  // The root goes into the window before the host is made over it.
  static Gtk::Box& added(till::test::TestWindow& window, Gtk::Box& root) {
    window.window().add(root);
    return root;
  }
};
