#pragma once
// RowWindow: the widgets of a long list whose rows all have one height, where only the
// positions in view (and a fixed margin around them) hold a widget. Moving the window costs
// one widget per position that comes in: a widget of a position that left shows it, else a
// kept spare, else a new one; spares beyond a fixed number are destroyed. So the widgets alive
// stay within what the view shows plus that margin, whatever was shown before.
//
// The widgets belong to their container (a Gtk::Layout): the window only points at them.

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/async/lifetime.h"
#include "platform/async/safe_call.h"
#include "platform/ui/destroy_widget.h"

namespace till {

struct RowSpan {
  std::size_t from = 0;
  std::size_t to = 0;
};

// The positions [from, to) of `count` items, `columns` to a row, rows `pitch` pixels apart from
// `top` pixels down, that lie in the view [value, value + page), with `around` rows more on
// each side.
inline RowSpan rowsInView(double value, double page, int top, int pitch, std::size_t columns, long around,
                          std::size_t count) {
  if (pitch <= 0 || columns == 0) return {};
  const long firstRow = std::max(0L, static_cast<long>(std::floor((value - top) / pitch)) - around);
  const long endRow = std::max(0L, static_cast<long>(std::ceil((value + page - top) / pitch)) + around);
  RowSpan span;
  span.from = std::min(count, static_cast<std::size_t>(firstRow) * columns);
  span.to = std::min(count, static_cast<std::size_t>(endRow) * columns);
  return span;
}

// Places a list's widgets again at every scroll step, and right after a new page size: that
// comes from inside an allocation, where widgets must not be put. Nothing runs once `alive`
// has ended.
inline void placeWhenScrolled(const Glib::RefPtr<Gtk::Adjustment>& adjustment, Guard alive, std::string what,
                              std::function<void()> place) {
  adjustment->signal_value_changed().connect([alive, what, place] {
    if (alive.alive()) safeCall(what, place);
  });
  auto scheduled = std::make_shared<bool>(false);
  adjustment->signal_changed().connect([alive, what, place, scheduled] {
    if (*scheduled) return;
    *scheduled = true;
    Glib::signal_idle().connect_once(
        [alive, what, place, scheduled] {
          *scheduled = false;
          if (alive.alive()) safeCall(what, place);
        },
        Glib::PRIORITY_HIGH_IDLE);
  });
}

template <class W>
class RowWindow {
 public:
  struct Hooks {
    std::function<W&()> make;                   // a new widget, already in the container
    std::function<void(W&, std::size_t)> fill;  // shows the item at that position
    std::function<void(W&)> putAway;            // hides a widget kept for a next position
    // Optional, for a refill: a widget whose key is that of a position already shows it and is
    // only moved there (a removal moves the rows below it up as they are).
    std::function<std::string(const W&)> keyOf;
    std::function<std::string(std::size_t)> keyAt;
    std::function<void(W&, std::size_t)> move;
  };

  explicit RowWindow(std::size_t keptSpares) : keptSpares_(keptSpares) {}
  RowWindow(const RowWindow&) = delete;
  RowWindow& operator=(const RowWindow&) = delete;

  // Shows the positions [from, to). `refill`: the list under the shown widgets changed, every
  // position is shown again (by key where the hooks have one). `outOfView`, given for a frame
  // that must cost only what it shows: the widgets that leave from a position it answers true
  // for (a position of the list shown until now) stay as they are, unseen, and the next show
  // takes them first or puts them away.
  void show(std::size_t from, std::size_t to, bool refill, const Hooks& hooks,
            const std::function<bool(std::size_t)>& outOfView = {}) {
    to = std::max(from, to);
    // The widgets that leave, kept in order: the first of them show the first that come.
    std::deque<W*> leaving;
    std::unordered_map<const W*, std::size_t> places;
    if (outOfView) {
      for (std::size_t k = 0; k < shown_.size(); ++k) places[shown_[k]] = first_ + k;
      for (const auto& [widget, place] : lingering_) places[widget] = place;
    }
    // Those unseen are taken first.
    for (const auto& lingering : lingering_) leaving.push_back(lingering.first);
    lingering_.clear();
    std::size_t end = first_ + shown_.size();
    if (refill || from >= end || to <= first_) {
      leaving.insert(leaving.end(), shown_.begin(), shown_.end());
      shown_.clear();
      first_ = from;
      end = from;
      if (refill && hooks.keyOf) {
        showByKey(from, to, leaving, hooks);
        leave(leaving, hooks, outOfView, places);
        return;
      }
    } else {
      while (!shown_.empty() && first_ < from) {
        leaving.push_back(shown_.front());
        shown_.pop_front();
        ++first_;
      }
      while (!shown_.empty() && end > to) {
        leaving.push_back(shown_.back());
        shown_.pop_back();
        --end;
      }
    }
    for (std::size_t i = end; i < to; ++i) {
      W& widget = next(leaving, hooks);
      shown_.push_back(&widget);
      hooks.fill(widget, i);
    }
    while (first_ > from) {
      --first_;
      W& widget = next(leaving, hooks);
      shown_.push_front(&widget);
      hooks.fill(widget, first_);
    }
    leave(leaving, hooks, outOfView, places);
  }

  // Gives up every widget, shown or spare, to the caller (who ends them).
  std::vector<W*> takeAll() {
    std::vector<W*> all(shown_.begin(), shown_.end());
    for (const auto& lingering : lingering_) all.push_back(lingering.first);
    all.insert(all.end(), spare_.begin(), spare_.end());
    shown_.clear();
    lingering_.clear();
    spare_.clear();
    first_ = 0;
    return all;
  }

  // Puts every shown widget away as a spare, all of them kept (a switch of form keeps them for
  // the way back; trimSpares ends the surplus later). Those `unseen` answers true for stay as
  // they are, lingering, until the next show or putAllAway.
  void putAllAway(const Hooks& hooks, const std::function<bool(const W&)>& unseen = {}) {
    std::vector<std::pair<W*, std::size_t>> staying;
    auto away = [&](W* widget, std::size_t place) {
      if (unseen && unseen(*widget)) {
        staying.emplace_back(widget, place);
        return;
      }
      hooks.putAway(*widget);
      spare_.push_back(widget);
    };
    for (const auto& [widget, place] : lingering_) away(widget, place);
    for (std::size_t k = 0; k < shown_.size(); ++k) away(shown_[k], first_ + k);
    lingering_ = std::move(staying);
    shown_.clear();
    first_ = 0;
  }

  // A widget built ahead of need, for a later position.
  void addSpare(W& widget) { spare_.push_back(&widget); }

  // Destroys the spares beyond `kept`.
  void trimSpares(std::size_t kept) {
    while (spare_.size() > kept) {
      W* widget = spare_.back();
      spare_.pop_back();
      destroyWidget(*widget);
    }
  }

  // Destroys every widget, shown or spare.
  void clear() {
    for (const auto& lingering : lingering_) destroyWidget(*lingering.first);
    lingering_.clear();
    for (W* widget : shown_) destroyWidget(*widget);
    for (W* widget : spare_) destroyWidget(*widget);
    shown_.clear();
    spare_.clear();
    first_ = 0;
  }

  // shown()[k] shows position first() + k.
  const std::deque<W*>& shown() const { return shown_; }
  std::size_t first() const { return first_; }
  std::size_t size() const { return shown_.size(); }
  // The widget of that position, if it is in the window.
  W* at(std::size_t index) const {
    if (index < first_ || index >= first_ + shown_.size()) return nullptr;
    return shown_[index - first_];
  }
  std::size_t alive() const { return shown_.size() + lingering_.size() + spare_.size(); }

 private:
  // The widgets that left: those whose place no one sees linger there, the others are put away.
  void leave(std::deque<W*>& leaving, const Hooks& hooks, const std::function<bool(std::size_t)>& outOfView,
             const std::unordered_map<const W*, std::size_t>& places) {
    std::deque<W*> away;
    for (W* widget : leaving) {
      auto place = places.find(widget);
      if (outOfView && place != places.end() && outOfView(place->second)) {
        lingering_.emplace_back(widget, place->second);
      } else {
        away.push_back(widget);
      }
    }
    putAway(away, hooks);
  }

  W& next(std::deque<W*>& leaving, const Hooks& hooks) {
    if (!leaving.empty()) {
      W* widget = leaving.front();
      leaving.pop_front();
      return *widget;
    }
    if (!spare_.empty()) {
      W* widget = spare_.back();
      spare_.pop_back();
      return *widget;
    }
    return hooks.make();
  }

  void showByKey(std::size_t from, std::size_t to, std::deque<W*>& leaving, const Hooks& hooks) {
    std::unordered_multimap<std::string, W*> byKey;
    for (W* widget : leaving) byKey.emplace(hooks.keyOf(*widget), widget);
    std::vector<W*> placed(to - from, nullptr);
    std::unordered_set<W*> taken;
    for (std::size_t i = from; i < to; ++i) {
      auto found = byKey.find(hooks.keyAt(i));
      if (found == byKey.end()) continue;
      W* widget = found->second;
      byKey.erase(found);
      taken.insert(widget);
      placed[i - from] = widget;
      hooks.move(*widget, i);
    }
    std::erase_if(leaving, [&](W* widget) { return taken.count(widget) > 0; });
    for (std::size_t i = from; i < to; ++i) {
      W*& widget = placed[i - from];
      if (widget) continue;
      widget = &next(leaving, hooks);
      hooks.fill(*widget, i);
    }
    shown_.assign(placed.begin(), placed.end());
  }

  void putAway(std::deque<W*>& leaving, const Hooks& hooks) {
    for (W* widget : leaving) {
      hooks.putAway(*widget);
      spare_.push_back(widget);
    }
    while (spare_.size() > keptSpares_) {
      W* widget = spare_.back();
      spare_.pop_back();
      destroyWidget(*widget);
    }
  }

  std::size_t keptSpares_;
  std::size_t first_ = 0;
  std::deque<W*> shown_;
  // Left their positions, still shown there where no one sees them, to be taken first.
  std::vector<std::pair<W*, std::size_t>> lingering_;
  std::vector<W*> spare_;
};

}  // namespace till
