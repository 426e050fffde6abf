/*
 * Builds the notices, the red toast and the loading overlay as layers on an OverlayHost. A notice
 * goes from showInRoot or a given host through show, which wraps the band in a layer, puts it in
 * the live() list and starts a coroutine that slides it in and, when timed, out again. That list
 * owns the notices and toasts() owns the toasts, so taking an entry out of its list is what ends
 * it; handles and event handlers hold weak or raw pointers. Removals that start inside an object's
 * own callback are finished by post on a later step. A loader is owned by its ShowLoader object
 * instead of a list.
 */
#include "helper/alert_message.h"

#include <algorithm>
#include <map>
#include <vector>

#include "AppConstants/app_colors.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/async/safe_call.h"
#include "platform/async/task.h"
#include "platform/ui/navigator.h"

namespace till {
namespace {

// A notice's band in the window; it goes when its run ends or a swipe takes it.
struct Notice : LifetimeOwner {
  // Members are destroyed in reverse order, so the gesture is released before the layer whose
  // widget it listens on.
  std::unique_ptr<OverlayLayer> layer;
  Glib::RefPtr<Gtk::GestureDrag> drag;
};

// Holds the one lasting strong reference to a shown notice. New ones are appended, which gives
// liveNotices its oldest-first order.
std::vector<std::shared_ptr<Notice>>& live() {
  static std::vector<std::shared_ptr<Notice>> notices;
  return notices;
}

// A notice whose window has gone is gone too (one that stays until closed would stay forever).
void forgetDetached() {
  std::erase_if(live(), [](const auto& n) { return !n->layer->attached(); });
}

// The pointer is only compared with the entries, so removing a notice that has already left the
// list does nothing.
void removeNotice(Notice* notice) {
  auto& all = live();
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& n) { return n.get() == notice; });
  if (it == all.end()) return;
  std::shared_ptr<Notice> keep = *it;  // may be inside its own gesture handler: go on a later step
  all.erase(it);
  // The empty lambda just carries the reference until the loop runs it. Until then the weak
  // pointer in a NoticeHandle has not expired, so showing() can still be true right after a
  // removal.
  post([keep] {});
}

// A timed notice takes 300 ms to slide in, 500 ms of rest and 300 ms to slide out, about 1100 ms
// in all, and then leaves the list.
Task<> runNotice(Notice& notice, NoticeStay stay) {
  co_await notice.layer->animateTo(1.0, kNoticeSlide);
  // Ending the run here leaves the notice in live(), where it waits for its close button, a swipe,
  // a handle's remove() or the loss of its window.
  if (stay == NoticeStay::UntilClosed) co_return;
  co_await delay(kNoticeStay);
  co_await notice.layer->animateTo(0.0, kNoticeSlide);
  removeNotice(&notice);
}

// The slide has to finish before the removal, since the removal gives up the layer being animated.
Task<> closeNotice(Notice& notice) {
  co_await notice.layer->animateTo(0.0, kNoticeSlide);
  removeNotice(&notice);
}

// The text as a notice shows it: valid UTF-8, at most kNoticeMaxChars characters.
std::string noticeText(const std::string& text) {
  // Repair comes first because the counting and offset calls below require valid UTF-8. The result
  // is a new allocation, so it is copied and then freed with g_free.
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string shown(valid);
  g_free(valid);
  if (g_utf8_strlen(shown.c_str(), -1) <= static_cast<glong>(kNoticeMaxChars)) return shown;
  // One place is kept for the ellipsis: 300 characters pass unchanged, while 301 become 299 plus
  // the ellipsis, again 300. The cut is made at a byte offset found by counting characters, so a
  // multi-byte character is not split.
  const char* end = g_utf8_offset_to_pointer(shown.c_str(), kNoticeMaxChars - 1);
  return shown.substr(0, static_cast<std::size_t>(end - shown.c_str())) + "\u2026";
}

// With a non-null close, the band gets a close button and its address is stored there; the band
// owns the button, so the address is good only while the band lives. With null there is no button.
// Warnings carry no icon.
std::unique_ptr<Gtk::Widget> noticeBand(NoticeKind kind, const std::string& text, Gtk::Button** close) {
  Color color = kind == NoticeKind::Success ? AppColors::success
                : kind == NoticeKind::Error ? AppColors::error
                                            : AppColors::warning;
  auto band = std::make_unique<Gtk::EventBox>();
  band->set_name(kind == NoticeKind::Success ? "noticeSuccess"
                 : kind == NoticeKind::Error ? "noticeError"
                                             : "noticeWarning");
  styleWidget(*band, "background-color: " + cssColor(color) + ";");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  if (kind != NoticeKind::Warning) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(kind == NoticeKind::Success ? "emblem-ok-symbolic" : "dialog-error-symbolic",
                             Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(40);
    styleWidget(*icon, "color: #FFFFFF;");
    row->pack_start(*icon, false, false);
  }
  auto* label = Gtk::make_managed<Gtk::Label>(noticeText(text));
  label->set_name("noticeText");
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  styleWidget(*label, "color: #FFFFFF; font-weight: 700;");
  row->pack_start(*label, true, true);
  if (close) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name("noticeClose");
    button->set_tooltip_text("Close");
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_valign(Gtk::ALIGN_CENTER);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
    styleWidget(*icon, "color: #FFFFFF;");
    button->add(*icon);
    row->pack_end(*button, false, false);
    *close = button;
  }
  band->add(*row);
  band->show_all();
  return band;
}

// Without a root navigator the message is dropped and the handle returned is empty().
NoticeHandle showInRoot(NoticeKind kind, const std::string& text, NoticeStay stay = NoticeStay::Timed) {
  Navigator* navigator = navigatorKey().currentState();
  if (!navigator) return {};
  return AlertMessage::show(navigator->host(), kind, text, stay);
}

// Host is kept to tell which window the toast belongs to. The timer is declared last, so it is
// destroyed first, before the layer.
struct Toast {
  OverlayHost* host;
  std::unique_ptr<OverlayLayer> layer;
  Timer timer;
};

// Entries are held by pointer so that a Toast keeps its address when the vector grows or shifts;
// the timer callback identifies its toast by that address.
std::vector<std::unique_ptr<Toast>>& toasts() {
  static std::vector<std::unique_ptr<Toast>> all;
  return all;
}

}  // namespace

// The handle stores a void pointer because Notice is local to this source. It was made from a
// Notice pointer, so the cast back is exact. An empty or expired handle does nothing.
void NoticeHandle::remove() {
  if (auto notice = notice_.lock()) removeNotice(static_cast<Notice*>(notice.get()));
}

NoticeHandle AlertMessage::show(OverlayHost& host, NoticeKind kind, const std::string& text,
                                NoticeStay stay) {
  forgetDetached();
  auto notice = std::make_shared<Notice>();
  LayerOptions options;
  options.z = layer_z::kNotice;
  options.placement = LayerPlacement::Top;
  // Starts fully slid out, so that runNotice has the way from 0 to 1 to animate.
  options.progress = 0.0;
  Gtk::Button* close = nullptr;
  notice->layer =
      host.addLayer(noticeBand(kind, text, stay == NoticeStay::UntilClosed ? &close : nullptr), options);
  // The handlers take the raw pointer: a shared one inside the button or gesture, which the notice
  // itself holds, would form a cycle and keep the notice alive after it left the list.
  Notice* raw = notice.get();
  if (close) {
    close->signal_clicked().connect([raw] { safeCall("Notice close", [raw] { spawn(closeNotice(*raw)); }); });
  }
  // An upward swipe takes the band away at once.
  notice->drag = Gtk::GestureDrag::create(notice->layer->widget());
  notice->drag->signal_drag_end().connect([raw](double, double dy) {
    // Offsets grow downwards in GTK, so a drag ending at -11 removes the band, while -10 or any
    // downward drag leaves it. There is no slide out here.
    if (dy < -10) removeNotice(raw);
  });
  // The notice must be listed before its run starts: removeNotice finds it through the list, and
  // the local reference ends with this function.
  live().push_back(notice);
  spawn(runNotice(*notice, stay));
  return NoticeHandle(std::weak_ptr<void>(std::static_pointer_cast<void>(notice)));
}

NoticeHandle AlertMessage::showSuccess(const std::string& text) {
  return showInRoot(NoticeKind::Success, text);
}
NoticeHandle AlertMessage::showError(const std::string& text) { return showInRoot(NoticeKind::Error, text); }
NoticeHandle AlertMessage::showWarning(const std::string& text) {
  return showInRoot(NoticeKind::Warning, text);
}
NoticeHandle AlertMessage::showUntilClosed(NoticeKind kind, const std::string& text) {
  return showInRoot(kind, text, NoticeStay::UntilClosed);
}

// The widgets still belong to their notices, so the pointers should not be kept past the next
// removal.
std::vector<Gtk::Widget*> AlertMessage::liveNotices() {
  forgetDetached();
  std::vector<Gtk::Widget*> out;
  for (auto& n : live()) out.push_back(&n->layer->widget());
  return out;
}

void ShowToast::showErrorToast(Gtk::Widget& context, const std::string& text, Millis stay) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) return;  // the platform's toast service: none on the desktop
  auto& all = toasts();
  // Keeps at most one toast per host; toasts in other windows stay.
  std::erase_if(all, [&](const auto& t) { return t->host == host; });

  auto bar = std::make_unique<Gtk::EventBox>();
  bar->set_name("errorToast");
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name("toastText");
  label->set_line_wrap(true);
  label->set_margin_start(16);
  label->set_margin_end(16);
  label->set_margin_top(14);
  label->set_margin_bottom(14);
  styleWidget(*label, "color: #FFFFFF; font-weight: 600;");
  bar->add(*label);
  styleWidget(*bar, "background-color: " + cssColor(Color{0xFFD32F2F}) + "; border-radius: 8px;");
  bar->set_margin_start(16);
  bar->set_margin_end(16);
  bar->set_margin_bottom(16);
  bar->show_all();

  LayerOptions options;
  options.z = layer_z::kToast;
  options.placement = LayerPlacement::Bottom;
  auto toast = std::make_unique<Toast>();
  toast->host = host;
  toast->layer = host->addLayer(std::move(bar), options);
  Toast* raw = toast.get();
  toast->timer = Timer(stay, [raw] {
    // The toast owns this timer, so erasing it directly would destroy the timer during its own
    // callback. Posting moves the erase to a later step.
    post([raw] { std::erase_if(toasts(), [&](const auto& t) { return t.get() == raw; }); });
  });
  all.push_back(std::move(toast));
}

Gtk::Widget* ShowToast::current(OverlayHost& host) {
  for (auto& t : toasts()) {
    if (t->host == &host) return &t->layer->widget();
  }
  return nullptr;
}

// When the widget is in no host, layer_ stays null and showing() is false.
ShowLoader::ShowLoader(Gtk::Widget& context) {
  if (OverlayHost* host = OverlayHost::of(context)) build(*host);
}

ShowLoader::ShowLoader(OverlayHost& host) { build(host); }

ShowLoader::~ShowLoader() = default;

// The card is managed, so the container it is added to owns it. Its 150 by 150 is a minimum size.
Gtk::Widget* loaderCard() {
  // The spinner and its text stand on a card of their own, never bare over a field.
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  card->set_name("loaderCard");
  card->get_style_context()->add_class("loader-card");
  card->set_size_request(150, 150);
  card->set_halign(Gtk::ALIGN_CENTER);
  card->set_valign(Gtk::ALIGN_CENTER);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_vexpand(true);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(36, 36);
  spinner->get_style_context()->add_class("themed");
  spinner->start();
  auto* label = Gtk::make_managed<Gtk::Label>("Loading..");
  label->set_name("loaderText");
  box->pack_start(*spinner, false, false);
  box->pack_start(*label, false, false);
  card->pack_start(*box, true, true);
  card->show_all();
  return card;
}

// The barrier fills the window with the card colour at a tenth of its opacity, so the page stays
// visible beneath. The theme is read once, here; a loader already showing keeps its tint if the
// mode changes.
void ShowLoader::build(OverlayHost& host) {
  auto barrier = std::make_unique<Gtk::EventBox>();
  barrier->set_name("loader");
  bool dark = isDark(host.overlay());
  styleWidget(*barrier, "background-color: " + cssColor(themePalette(dark).card.withOpacity(0.1)) + ";");
  barrier->add(*loaderCard());
  barrier->show_all();
  LayerOptions options;
  options.z = layer_z::kLoading;
  options.placement = LayerPlacement::Fill;
  options.blocksInput = true;
  layer_ = host.addLayer(std::move(barrier), options);
}

}  // namespace till
