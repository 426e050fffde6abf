/*
 * Builds a menu button whose popover holds a scrolling list with one row per option, in the same
 * order, so a row's index is also its option's index. A click on a row runs choose inside
 * safeCall, which stores the option, shows it on the button, closes the list and then tells the
 * callback. The button's width is passed on to the list in a later idle turn.
 */
#include "app_widgets/list_drop_down.h"

#include <algorithm>

#include "app_widgets/screen_style.h"
#include "platform/async/safe_call.h"

namespace till {

ListDropDown::ListDropDown(const std::string& hint, std::vector<std::string> options, int maxListHeight,
                           std::function<void(const std::string&)> onChosen)
    : options_(std::move(options)), onChosen_(std::move(onChosen)) {
  addClass(*this, "list-drop-down");
  auto* face = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  shown_ = Gtk::make_managed<Gtk::Label>(hint);
  shown_->set_name("listDropDownText");
  shown_->set_xalign(0);
  shown_->set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(*shown_, "field-hint");
  face->pack_start(*shown_, true, true);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  face->pack_start(*arrow, false, false);
  add(*face);

  rows_ = Gtk::make_managed<Gtk::ListBox>();
  rows_->set_name("listDropDownRows");
  rows_->set_selection_mode(Gtk::SELECTION_NONE);
  for (const std::string& option : options_) {
    auto* text = Gtk::make_managed<Gtk::Label>(option);
    text->set_xalign(0);
    text->set_margin_start(10);
    text->set_margin_end(10);
    text->set_margin_top(6);
    text->set_margin_bottom(6);
    rows_->append(*text);
  }
  rows_->signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    safeCall("Drop-down", [this, row] {
      if (row) choose(static_cast<std::size_t>(row->get_index()));
    });
  });
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_name("listDropDownScroller");
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->set_max_content_height(maxListHeight);
  // A short list takes just its natural height; a longer one stops at maxListHeight and scrolls.
  scroller_->set_propagate_natural_height(true);
  scroller_->add(*rows_);
  popover_ = Gtk::make_managed<Gtk::Popover>();
  popover_->set_name("listDropDownList");
  popover_->set_position(Gtk::POS_BOTTOM);
  popover_->add(*scroller_);
  // Shows the content only: the popover itself stays closed until the button opens it.
  scroller_->show_all();
  set_popover(*popover_);
  // The open list is as wide as the drop-down; taken after the allocation, not inside it.
  signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    // A button 200 px wide gives a list of 188; one of 12 px or less still gives 1.
    const int width = std::max(1, allocation.get_width() - 12);
    // Allocations often repeat with the same width, and those need no new idle call or size
    // request.
    if (width == listWidth_) return;
    listWidth_ = width;
    // The drop-down may be destroyed before the idle turn, so rows_ is touched only while the
    // guard is alive. The width is read at that time, so the latest one counts.
    Glib::signal_idle().connect_once([this, alive = guard()] {
      if (alive.alive()) rows_->set_size_request(listWidth_, -1);
    });
  });
  show_all_children();
}

void ListDropDown::choose(std::size_t index) {
  // An index past the end changes nothing and does not reach the callback.
  if (index >= options_.size()) return;
  chosen_ = options_[index];
  shown_->set_text(*chosen_);
  shown_->get_style_context()->remove_class("field-hint");
  popover_->popdown();
  // Runs last, so the callback finds chosen() already updated. Choosing the same option again
  // calls it again.
  if (onChosen_) onChosen_(*chosen_);
}

}  // namespace till
