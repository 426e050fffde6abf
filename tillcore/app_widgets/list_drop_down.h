#pragma once
// ListDropDown: a drop-down whose open list is at most so high and scrolls beyond, so that a
// long list of choices stays inside a small dialog. It shows the hint until a choice is made,
// then the choice. The wheel over it changes nothing (only a click on a row chooses).

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/lifetime.h"

namespace till {

class ListDropDown : public Gtk::MenuButton, public LifetimeOwner {
 public:
  ListDropDown(const std::string& hint, std::vector<std::string> options, int maxListHeight,
               std::function<void(const std::string&)> onChosen);

  // As a click on that row of the open list.
  void choose(std::size_t index);
  const std::optional<std::string>& chosen() const { return chosen_; }
  std::size_t optionCount() const { return options_.size(); }
  // The open list (a popover over the window) and the part of it that scrolls.
  Gtk::Popover& list() { return *popover_; }
  Gtk::ScrolledWindow& listScroller() { return *scroller_; }

 private:
  std::vector<std::string> options_;
  std::function<void(const std::string&)> onChosen_;
  std::optional<std::string> chosen_;
  Gtk::Label* shown_ = nullptr;
  Gtk::Popover* popover_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::ListBox* rows_ = nullptr;
  int listWidth_ = 0;
};

}  // namespace till
