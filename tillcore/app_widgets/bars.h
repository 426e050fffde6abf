#pragma once
// Bars and tabs: the app bars, the pill tab bar and the divider. Each builds a managed widget
// anew from its arguments.

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "Models/custom_model/custom_model.h"

namespace till {

// 66 high: back arrow (or 56 px of space), the centred one-line title, the actions (or 56 px).
Gtk::Box* commonAppBar(const std::string& title, Gtk::Widget& context, std::vector<Gtk::Widget*> actions = {},
                       bool elevation = false, bool isLeading = true);

// 70 high: the logo in a circle, the product search field, then the actions.
Gtk::Box* homeAppBar(Gtk::Widget& context, std::vector<Gtk::Widget*> actions,
                     Glib::RefPtr<Gtk::EntryBuffer> search, std::function<void(const std::string&)> onSearch);

// Pill tabs, one per entry (its title, and its icon path: a one-colour asset picture; the
// subtitle is not shown); onSelect gets the chosen index.
class CustomTabBar : public Gtk::Box {
 public:
  CustomTabBar(const std::vector<CustomModel>& entries, int selected, std::function<void(int)> onSelect);
  void select(int index);
  int selected() const { return selected_; }
  // The entry's title changed in place (a count that changed): no new bar to lay out.
  void setTitle(std::size_t index, const std::string& title);

 private:
  std::vector<Gtk::ToggleButton*> tabs_;
  std::vector<Gtk::Label*> labels_;
  std::function<void(int)> onSelect_;
  int selected_ = 0;
  bool updating_ = false;
};
Gtk::Widget* getTabIcon(const CustomModel& entry);

// A line 1 px thick in the theme's container colour, taking the height given.
Gtk::Widget* appDivider(const Gtk::Widget& context, double height);

}  // namespace till
