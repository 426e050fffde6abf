#pragma once
// The shared buttons: the filled button, the flat icon button, the one-or-two button bar, the
// quantity stepper and the titled drop-down. Each function builds a managed widget for the caller to pack.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppConstants/app_colors.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"

namespace till {

struct ElevatedButtonOptions {
  std::optional<Color> backgroundColor;  // the theme's primary colour when absent
  double borderRadius = 8;
  int height = 48;
  std::optional<double> textSize;  // AppSizes.text15 when absent
  std::optional<int> width;        // the full width the place allows when absent
};

// Black text on white or the light container colour, white on anything else.
Color elevatedButtonTextColor(std::optional<Color> background);

Gtk::Button* appElevatedButton(std::function<void()> action, const std::string& text,
                               ElevatedButtonOptions options = {});

// A flat button showing only an icon; `spoken` is its name for assistive technology.
Gtk::Button* iconButton(const std::string& name, const char* icon, const std::string& spoken,
                        Gtk::IconSize size);

// A button only for a text that is given. direction 0: a row sharing the width; 1: a column.
Gtk::Box* BottomPairButtons(const std::optional<std::string>& firstText,
                            const std::optional<std::string>& secondText, std::function<void()> firstAction,
                            std::function<void()> secondAction, int direction);

// Minus, the quantity, plus, in a rounded box (the theme's container colour unless given).
Gtk::Box* qtyCounterView(const Gtk::Widget& context, int quantity, std::function<void()> increase,
                         std::function<void()> decrease, std::optional<Color> color = std::nullopt);

// A titled drop-down over values of one type; choosing an entry calls onChanged with its value.
template <class T>
class AppDropDownField : public Gtk::Box {
 public:
  AppDropDownField(std::optional<T> value, std::vector<std::pair<T, std::string>> entries,
                   std::function<void(const T&)> onChanged, std::optional<std::string> title,
                   std::optional<Color> fillColor)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4),
        entries_(std::move(entries)),
        onChanged_(std::move(onChanged)) {
    if (title && !title->empty()) {
      auto* label = Gtk::make_managed<Gtk::Label>(*title);
      label->set_xalign(0);
      pack_start(*label, false, false);
    }
    combo_.set_name("appDropDown");
    combo_.set_hexpand(true);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      combo_.append(std::to_string(i), entries_[i].second);
      if (value && entries_[i].first == *value) combo_.set_active(static_cast<int>(i));
    }
    // Colours from the theme (class "app-drop-down"); a container colour of either theme
    // means the theme's own, as on the text field.
    combo_.get_style_context()->add_class("app-drop-down");
    if (fillColor &&
        (*fillColor == AppColors::lightContainerColor || *fillColor == AppColors::darkContainerColor))
      combo_.get_style_context()->add_class("filled");
    else if (fillColor)
      styleWidget(combo_, "background-color: " + cssColor(*fillColor) + "; border-radius: 8px;");
    combo_.signal_changed().connect([this] {
      safeCall("Drop-down", [this] {
        int i = combo_.get_active_row_number();
        if (i >= 0 && onChanged_) onChanged_(entries_[static_cast<std::size_t>(i)].first);
      });
    });
    // A wheel notch over the closed drop-down scrolls the page around it and never changes
    // the value, focused or not: a Tab-focused field under a scrolling pointer would
    // otherwise change silently. Only the open list (its own menu) takes the wheel.
    combo_.signal_scroll_event().connect(
        [this](GdkEventScroll*) {
          g_signal_stop_emission_by_name(combo_.gobj(), "scroll-event");
          return false;
        },
        false);
    pack_start(combo_, false, false);
    show_all();
  }
  Gtk::ComboBoxText& combo() { return combo_; }

 private:
  std::vector<std::pair<T, std::string>> entries_;
  std::function<void(const T&)> onChanged_;
  Gtk::ComboBoxText combo_;
};

}  // namespace till
