#pragma once
// Work asked for from inside an allocation, where widgets must not be put, run before the frame
// is painted: once the frame's layout phase has allocated everything, the work runs, and what it
// changes is laid out again in that same frame (GDK repeats the phase while a layout is asked
// for). So the frame that shows a new width shows what the work made for it, with no frame of
// the former content in between. A widget with no frame clock (not in a shown window) gets the
// work on the next idle turn, as does a frame that never comes. Asked for many times before it
// runs, it runs once; nothing runs once the LayoutOnce is gone.

#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>

#include "platform/async/safe_call.h"

namespace till {

class LayoutOnce {
 public:
  // `what` names the work in the console line of a failure; the widget's frame clock paces it.
  LayoutOnce(Gtk::Widget& widget, std::string what, std::function<void()> work)
      : widget_(widget), what_(std::move(what)), work_(std::move(work)) {}
  LayoutOnce(const LayoutOnce&) = delete;
  LayoutOnce& operator=(const LayoutOnce&) = delete;
  ~LayoutOnce() { cancel(); }

  void schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    idle_ = Glib::signal_idle().connect([this] {
      run();
      return false;
    });
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget_.gobj());
    if (!clock) return;
    clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    // After the window's own layout handler, which allocates: the work sees the new sizes.
    layoutHandler_ = g_signal_connect_data(clock_, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                             static_cast<LayoutOnce*>(self)->run();
                                           }),
                                           this, nullptr, G_CONNECT_AFTER);
    // A phase asked for during the layout phase runs that phase again before the paint.
    gdk_frame_clock_request_phase(clock_, GDK_FRAME_CLOCK_PHASE_LAYOUT);
  }

 private:
  void run() {
    cancel();
    safeCall(what_, work_);
  }

  void cancel() {
    scheduled_ = false;
    idle_.disconnect();
    if (clock_) {
      g_signal_handler_disconnect(clock_, layoutHandler_);
      g_object_unref(clock_);
      clock_ = nullptr;
    }
  }

  Gtk::Widget& widget_;
  std::string what_;
  std::function<void()> work_;
  bool scheduled_ = false;
  sigc::connection idle_;
  GdkFrameClock* clock_ = nullptr;
  gulong layoutHandler_ = 0;
};

}  // namespace till
