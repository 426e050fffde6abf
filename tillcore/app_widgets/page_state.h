#pragma once
// How a page shows its controller's state: the loading overlay while the controller works,
// and its notices after the frame in which the page changed (so that the loader taken away
// in that frame is gone before the notice comes).

#include <gtkmm.h>

#include <optional>
#include <string>

#include "helper/alert_message.h"

namespace till {

// The loading overlay over the window that holds the page, shown while on.
class PageLoader {
 public:
  explicit PageLoader(Gtk::Widget& page) : page_(page) {}
  void set(bool on);
  bool on() const { return loader_.has_value(); }

 private:
  Gtk::Widget& page_;
  std::optional<ShowLoader> loader_;
};

// Scrolls the nearest scrolled window holding the widget so that the whole widget is in view
// (as far as it fits); nothing when none holds it or the widget has no place yet.
void scrollIntoView(Gtk::Widget& widget);

// The notice, after the current frame; an empty text shows nothing. It comes also when the
// page is gone by then.
void showNoticeAfterFrame(NoticeKind kind, std::string text, NoticeStay stay = NoticeStay::Timed);
// The error notice of a failed state, after the current frame.
inline void showErrorAfterFrame(std::string text) {
  showNoticeAfterFrame(NoticeKind::Error, std::move(text));
}

}  // namespace till
