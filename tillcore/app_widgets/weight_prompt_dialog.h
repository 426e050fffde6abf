#pragma once
// WeightPromptDialog: "Modify Weight", the modal dialog that asks how much of a product sold
// by weight goes into the cart. The weight is checked against the product's own weight as an
// upper limit and handed to onSubmit just before the dialog closes; "Cancel", Escape and a
// click beside it close it without a call.

#include <gtkmm.h>

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/task.h"
#include "platform/ui/navigator.h"

namespace till {

// The longest leading part of the text made of digits, at most one decimal mark of the store
// (typedDecimalMarks), digits.
std::string filterWeightText(std::string_view text);
// The weight a filtered text holds, its mark read as the decimal point; none when it holds none.
std::optional<double> typedWeight(std::string_view text);
// The field's message for the text ("Required", "Please enter the valid Amount!!", "Weight
// cannot exceed <weight> <unit>"); none when the text is a valid weight.
std::optional<std::string> validateWeight(const std::string& text,
                                          const std::optional<std::string>& productWeight,
                                          const std::optional<std::string>& unit);

class WeightPromptDialog : public Gtk::Box {
 public:
  WeightPromptDialog(RouteContext& context, std::string title, std::optional<std::string> productWeight,
                     std::optional<std::string> unit, std::function<void(double)> onSubmit);

  // "Add" (or Enter in the field).
  void submit();
  Gtk::Entry& field() { return field_; }

 private:
  Navigator& navigator_;
  std::optional<std::string> productWeight_;
  std::optional<std::string> unit_;
  std::function<void(double)> onSubmit_;
  Gtk::Entry field_;
  Gtk::Label error_;
  bool filtering_ = false;
  bool done_ = false;
};

Task<std::any> showWeightPromptDialog(Navigator& navigator, std::string title,
                                      std::optional<std::string> productWeight,
                                      std::optional<std::string> unit, std::function<void(double)> onSubmit);

}  // namespace till
