#pragma once
// CounterDrawerAlert: the opening-cash prompt of the day's drawer. "Okay" stores the drawer
// record with the entered whole amount (0 or more) and the counter status, then closes;
// "Later" closes and stores nothing.

#include <gtkmm.h>

#include <cstdint>
#include <optional>
#include <string>

#include "helper/app_text_field.h"
#include "platform/async/lifetime.h"
#include "platform/ui/navigator.h"

namespace till {

inline constexpr const char* kInvalidDrawerAmount = "Please enter valid amount for cash drawer.";
inline constexpr const char* kNegativeDrawerAmount = "The opening amount cannot be negative.";

// Digits with an optional sign, within 64 bits; none otherwise.
std::optional<std::int64_t> parseOpeningAmount(const std::string& text);

class CounterDrawerAlert : public Gtk::EventBox, public LifetimeOwner {
 public:
  explicit CounterDrawerAlert(RouteContext& context);
  ~CounterDrawerAlert() override;

  AppTextField& amountField() { return *amount_; }

 private:
  Task<> okay();
  void later();
  std::optional<std::string> validateAmount(const std::string& text) const;

  Navigator& navigator_;
  AppTextField* amount_ = nullptr;
  AppForm form_;
  bool saving_ = false;
};

}  // namespace till
