/*
 * Builds the dialog, ties it to the app-wide bloc and paints the animation. The buttons send the
 * bloc an event or a reset; its states come back through onState, which sets running_, and redraw
 * turns that flag into the text and the dots' visibility. A tick callback records the frame time
 * from which drawDots gets its phase.
 */
#include "screens/pos_resync_app/views/resync_pos_data.h"

#include <cmath>

#include "app_widgets/app_widgets.h"
#include "helper/ZelmarTheme.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "screens/pos_resync_app/views/resync_dots.h"

namespace till {
namespace {

constexpr const char* kResyncCss = R"css(.resync-dialog { background-color: @light_card; border-radius: 8px; }
.dark .resync-dialog { background-color: @dark_card; }
.resync-dialog .resync-title { font-size: 20px; }
.resync-dialog button { background: none; border: none; box-shadow: none; }
)css";

constexpr int kDotRadius = 5;
constexpr int kDotsWidth = 120;
constexpr int kDotsHeight = 60;

}  // namespace

ResyncPosData::ResyncPosData(RouteContext& dialog, std::string label)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(dialog.navigator()),
      bloc_(dialog.read<PosAppResyncBloc>()),
      label_(std::move(label)) {
  set_name("resyncPosData");
  addClass(*this, "resync-dialog");
  addScreenCss("resync", kResyncCss);
  set_size_request(320, -1);

  auto* column = alertColumn();
  auto* title = Gtk::make_managed<Gtk::Label>(label_);
  title->set_name("resyncTitle");
  title->set_xalign(0);
  addClass(*title, "body-large");
  addClass(*title, "resync-title");
  column->pack_start(*title, false, false);
  text_ = Gtk::make_managed<Gtk::Label>();
  text_->set_name("resyncText");
  text_->set_xalign(0);
  text_->set_line_wrap(true);
  addClass(*text_, "body-large");
  column->pack_start(*text_, false, false, 10);
  dots_ = Gtk::make_managed<Gtk::DrawingArea>();
  dots_->set_name("resyncDots");
  dots_->set_size_request(kDotsWidth, kDotsHeight);
  dots_->set_halign(Gtk::ALIGN_CENTER);
  // Keeps show_all_children() below from showing the dots, so that redraw alone decides when they
  // appear.
  dots_->set_no_show_all(true);
  dots_->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) { return drawDots(cr); });
  column->pack_start(*dots_, false, false);

  AlertButtons buttons = alertButtons("resyncCancel", "RESET", "resyncReset");
  buttons.cancel->signal_clicked().connect([this] { safeCall("Cancel", [this] { cancel(); }); });
  buttons.action->signal_clicked().connect([this] {
    // running_ is not set here: the dialog waits for the resyncing state, so a run started
    // elsewhere looks the same.
    safeCall("Reset", [this] { bloc_.add(PosAppResyncStartEvent{label_, false}); });
  });
  column->pack_start(*buttons.row, false, false, 8);
  pack_start(*column, false, false);
  show_all_children();

  // The dialog always opens on its question, also while an earlier run still waits.
  bloc_.reset();
  states_ = bloc_.listen([this](const PosAppResyncStates& state) { onState(state); });
  dots_->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    nowUs_ = clock->get_frame_time();
    // The first tick fixes the origin of the animation; a second run in the same dialog goes on
    // from it.
    if (startUs_ < 0) startUs_ = nowUs_;
    if (running_) dots_->queue_draw();
    return true;
  });
  redraw();
}

ResyncPosData::~ResyncPosData() {
  // The dots (and their tick callback) are gone by now: GTK destroys the children first.
  // Removed otherwise than by its buttons or a success (the stack cleared at logout): as "Cancel".
  if (!closing_) bloc_.reset();
}

void ResyncPosData::cancel() {
  bloc_.reset();
  close();
}

void ResyncPosData::close() {
  // Must be set before the pop: destroying the dialog runs the destructor, which resets the bloc
  // while this flag is false.
  closing_ = true;
  running_ = false;
  // Only this dialog goes, never what may lie above it.
  Gtk::Widget* top = navigator_.topWidget();
  // is_ancestor asks whether this box sits inside the top route's widget. With another modal on
  // top it does not, and nothing is popped.
  if (navigator_.topIsModal() && top && is_ancestor(*top)) navigator_.pop();
}

double ResyncPosData::dotsPhase() const {
  // Frame times are microseconds: 1,500,000 µs after the first tick become 1500 ms and phase 0.5.
  // Before that tick the phase is 0.
  return resyncDotsPhase(startUs_ < 0 ? 0 : (nowUs_ - startUs_) / 1000);
}

void ResyncPosData::onState(const PosAppResyncStates& state) {
  if (std::holds_alternative<PosAppResyncResyncingState>(state)) {
    running_ = true;
  } else if (auto* error = std::get_if<PosAppResyncErrorState>(&state)) {
    // Clearing the flag makes redraw bring the question back, so "RESET" can be tried again in the
    // same dialog.
    running_ = false;
    showErrorAfterFrame(error->message);
  } else if (std::holds_alternative<PosAppResyncSuccessState>(state)) {
    showNoticeAfterFrame(NoticeKind::Success, label_ + " data completed");
    close();
    // Leaves before redraw, since close() may already have taken the dialog's widgets away.
    return;
  }
  redraw();
}

void ResyncPosData::redraw() {
  text_->set_text(running_ ? "Please wait while we " + label_ + " data."
                           : "Are your sure you want to " + label_ + " data.");
  dots_->set_visible(running_);
}

bool ResyncPosData::drawDots(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto dots = resyncDots(dotsPhase(), ZelmarTheme::colorPrimary);
  // Each dot has a cell of 120 / 5 = 24 px and sits in its middle, so the centres are at 12, 36,
  // 60, 84 and 108. Vertically the centres move between 5 and 50, which with radius 5 stays inside
  // the 60 px height.
  double step = static_cast<double>(kDotsWidth) / 5;
  for (std::size_t i = 0; i < dots.size(); ++i) {
    setSourceColor(cr, dots[i].color);
    // Offsets run from -15 (up) to +30 (down) around a line 20 px from the top.
    double y = 20 + dots[i].offset;
    cr->arc(step * (static_cast<double>(i) + 0.5), y, kDotRadius, 0, 2 * M_PI);
    cr->fill();
  }
  return true;
}

Task<std::any> showResyncPosData(Navigator& navigator, std::string label) {
  // Escape takes Cancel's path; the slot reaches the dialog while it is there.
  auto dialog = std::make_shared<std::pair<ResyncPosData*, Guard>>(nullptr, Guard());
  ModalOptions options;
  options.kind = ModalKind::Dialog;
  options.barrierDismissible = false;
  options.name = "resyncPosData";
  options.onEscape = [dialog] {
    // The pair is filled when the builder below runs; until then the pointer is null and Escape
    // does nothing. The guard covers the time after the dialog is gone, which a bare pointer
    // cannot show.
    if (dialog->first && dialog->second.alive()) dialog->first->cancel();
  };
  return navigator.showModal(
      [dialog, label = std::move(label)](RouteContext& context) -> std::unique_ptr<Gtk::Widget> {
        auto made = std::make_unique<ResyncPosData>(context, label);
        *dialog = {made.get(), made->guard()};
        return made;
      },
      std::move(options));
}

}  // namespace till
