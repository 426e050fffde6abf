#pragma once
// Telling the cashier something: the notices along the top of the window (drawn above every
// page and dialog), the red toast at the bottom, and the loading overlay that stops pointer
// and keyboard while a screen waits.

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/async/clock.h"
#include "platform/ui/overlay_host.h"

namespace till {

inline constexpr Millis kNoticeSlide{300};
inline constexpr Millis kNoticeStay{500};
inline constexpr Millis kToastTime{2000};

enum class NoticeKind { Success, Error, Warning };
// A notice slides in, stays kNoticeStay and slides out; one about data that was set aside,
// could not be saved or could not be read stays until the cashier closes it.
enum class NoticeStay { Timed, UntilClosed };
// A notice shows at most this many characters of its text (a store's message can be long).
inline constexpr std::size_t kNoticeMaxChars = 300;

// A shown notice; empty when there was no window to show it in.
class NoticeHandle {
 public:
  NoticeHandle() = default;
  explicit NoticeHandle(std::weak_ptr<void> notice) : notice_(std::move(notice)), valid_(true) {}
  bool empty() const { return !valid_; }
  // True while the band is in the window.
  bool showing() const { return !notice_.expired(); }
  // Takes the band away at once.
  void remove();

 private:
  std::weak_ptr<void> notice_;
  bool valid_ = false;
};

class AlertMessage {
 public:
  // Callable from anywhere: the notice goes to the root navigator's window.
  static NoticeHandle showSuccess(const std::string& text);
  static NoticeHandle showError(const std::string& text);
  static NoticeHandle showWarning(const std::string& text);
  // A notice with a close button ("noticeClose") that stays until it is pressed.
  static NoticeHandle showUntilClosed(NoticeKind kind, const std::string& text);
  // The same in a given host (the root navigator's host is used above).
  static NoticeHandle show(OverlayHost& host, NoticeKind kind, const std::string& text,
                           NoticeStay stay = NoticeStay::Timed);
  // The notices showing now, oldest first (their band widgets).
  static std::vector<Gtk::Widget*> liveNotices();
};

class ShowToast {
 public:
  // The bottom toast of the window holding the context: replaces the toast showing there and
  // stays 2 s (or the given time). Without a window to show it in, nothing is shown (the desktop has no
  // system toast to fall back on).
  static void showErrorToast(Gtk::Widget& context, const std::string& text, Millis stay = kToastTime);
  // The toast showing in the host, or null.
  static Gtk::Widget* current(OverlayHost& host);
};

// The "Loading.." card with its spinner, centred in what holds it (managed).
Gtk::Widget* loaderCard();

// The loading overlay: while an object lives, its window shows "Loading.." over everything
// below the notices, and neither clicks nor keys reach what lies under it.
class ShowLoader {
 public:
  // In the window that holds the widget (nothing happens when it is in none).
  explicit ShowLoader(Gtk::Widget& context);
  explicit ShowLoader(OverlayHost& host);
  ~ShowLoader();
  ShowLoader(const ShowLoader&) = delete;
  ShowLoader& operator=(const ShowLoader&) = delete;
  bool showing() const { return static_cast<bool>(layer_); }

 private:
  void build(OverlayHost& host);
  std::unique_ptr<OverlayLayer> layer_;
};

}  // namespace till
