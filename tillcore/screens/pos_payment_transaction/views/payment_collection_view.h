#pragma once
// PaymentCollectionView: the tender amount entry. The currency symbol and the amount field
// (kept to digits with at most one of the store's decimal marks and the currency's decimals), its clear
// button, and the quick amounts for what remains. Every change settles for 350 ms before it goes to the
// screen's amount handler; the field, its focus and the pending timer live as long as the entry.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/async/loop.h"

namespace till {

inline constexpr Millis kTenderDebounce{350};

class PaymentCollectionView : public Gtk::Box {
 public:
  // onAmount: a settled amount; onEnter: Enter in the amount field.
  PaymentCollectionView(std::function<void(std::string)> onAmount, std::function<void()> onEnter);
  ~PaymentCollectionView() override;

  // The quick amounts for what remains to pay, and the clear button.
  void refresh(double remaining);
  // The text waiting to settle, taken now (the timer cancelled); none when nothing waits.
  std::optional<std::string> takePending();
  Gtk::Entry& field() { return field_; }

 private:
  // Keeps the text to the leading amount as it is typed or pasted.
  void onInsert(const Glib::ustring& text, int* position);
  void onChanged();
  void notifyChange(const std::string& text);
  void put(const std::string& text);

  std::function<void(std::string)> onAmount_;
  std::function<void()> onEnter_;
  bool shownOnce_ = false;  // the focused field was brought into view since it was mapped
  Gtk::Entry field_;
  Gtk::Button clear_;
  Gtk::Grid chips_;  // ten equal columns: the chips take 4, 3 and 3
  Timer pending_;
  std::optional<std::string> pendingText_;
  sigc::connection rewrite_;
  bool rewriting_ = false;
};

}  // namespace till
