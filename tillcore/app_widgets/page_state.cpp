/*
 * Carries a page's state to the screen: the loading overlay, notices put off until after the
 * frame, and scrolling a widget into view.
 */
#include "app_widgets/page_state.h"

#include "platform/async/loop.h"

namespace till {
namespace {

// The text is taken by value because the coroutine is suspended past the caller's return.
Task<> noticeAfterFrame(NoticeKind kind, std::string text, NoticeStay stay) {
  co_await afterFrame();
  if (text.empty()) co_return;
  if (stay == NoticeStay::UntilClosed) {
    AlertMessage::showUntilClosed(kind, text);
    co_return;
  }
  switch (kind) {
    case NoticeKind::Success:
      AlertMessage::showSuccess(text);
      break;
    case NoticeKind::Error:
      AlertMessage::showError(text);
      break;
    case NoticeKind::Warning:
      AlertMessage::showWarning(text);
      break;
  }
}

}  // namespace

void PageLoader::set(bool on) {
  // Turning on twice keeps the overlay already there; turning off destroys it, and doing so twice
  // is harmless.
  if (on && !loader_) loader_.emplace(page_);
  if (!on) loader_.reset();
}

void scrollIntoView(Gtk::Widget& widget) {
  Gtk::Widget* parent = widget.get_parent();
  while (parent && !dynamic_cast<Gtk::ScrolledWindow*>(parent)) parent = parent->get_parent();
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(parent);
  Gtk::Widget* content = scroller ? scroller->get_child() : nullptr;
  // The scrolled content's own coordinates are those of the adjustment.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content)) content = viewport->get_child();
  if (!content) return;
  int x = 0, y = 0;
  if (!widget.translate_coordinates(*content, 0, 0, x, y)) return;
  Glib::RefPtr<Gtk::Adjustment> adjustment = scroller->get_vadjustment();
  // Moves only as far as needed: with a page of 300 at 0, a widget at 500 that is 40 high scrolls
  // it to 240.
  adjustment->clamp_page(y, y + widget.get_allocated_height());
}

void showNoticeAfterFrame(NoticeKind kind, std::string text, NoticeStay stay) {
  spawn(noticeAfterFrame(kind, std::move(text), stay));
}

}  // namespace till
