#pragma once
// CounterDrawerAlert: the opening-cash prompt of the day's drawer. "Okay" opens the counter
// with the entered whole amount (0 or more) through the app-wide counter controller, then
// closes; "Later" closes and stores nothing. `onGone` runs however the prompt goes away.

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "helper/app_text_field.h"
#include "platform/async/lifetime.h"
#include "platform/ui/navigator.h"

namespace till {

class PosCounterBloc;

inline constexpr const char* kInvalidDrawerAmount = "Please enter valid amount for cash drawer.";
inline constexpr const char* kNegativeDrawerAmount = "The opening amount cannot be negative.";

// Digits with an optional sign, within 64 bits; none otherwise.
std::optional<std::int64_t> parseOpeningAmount(const std::string& text);

class CounterDrawerAlert : public Gtk::EventBox, public LifetimeOwner {
 public:
  CounterDrawerAlert(RouteContext& context, std::function<void()> onGone);
  ~CounterDrawerAlert() override;

  AppTextField& amountField() { return *amount_; }

 private:
  Task<> okay();
  void later();
  std::optional<std::string> validateAmount(const std::string& text) const;

  Navigator& navigator_;
  PosCounterBloc& counter_;
  std::function<void()> onGone_;
  AppTextField* amount_ = nullptr;
  AppForm form_;
  bool saving_ = false;
};

}  // namespace till
