/*
 * Builds the form that asks for the drawer's opening cash and turns the typed text into a whole
 * amount. The field's own check reports empty and negative input, while okay() reports text that
 * is no whole number in an alert. A valid amount goes to the counter controller, and the prompt
 * closes only once that call returns without an exception. saving_ keeps a second attempt out
 * while the first is awaited, and onGone_ tells the owner that the prompt is going.
 */
#include "screens/pos_dashboard_screen/widgets/counter_drawer_alert.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "app_widgets/app_widgets.h"
#include "helper/alert_message.h"
#include "helper/app_buttons.h"
#include "screens/pos_counter_screen/Bloc/pos_counter_bloc.h"

namespace till {
namespace {

constexpr const char* kAlertCss = R"css(.counter-alert { background-color: @light_card; border-radius: 8px; }
.dark .counter-alert { background-color: @dark_card; }
.counter-alert .counter-alert-text { font-size: 18px; }
)css";

}  // namespace

// Steps over one leading plus, then requires the number to use up the whole text. "+50" gives 50
// and "-5" gives -5, so refusing negatives is left to the caller.
std::optional<std::int64_t> parseOpeningAmount(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;  // from_chars takes "-" but not "+"
  // Covers "" and a lone "+" (nothing left after the step above) as well as a lone "-".
  if (first == last || (*first == '-' && first + 1 == last)) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // from_chars stops at the first character it can't use: "12.50" parses as 12 with end at the
  // dot, so it is refused. A number beyond 64 bits sets error.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

CounterDrawerAlert::CounterDrawerAlert(RouteContext& context, std::function<void()> onGone)
    : navigator_(context.navigator()), counter_(context.read<PosCounterBloc>()), onGone_(std::move(onGone)) {
  set_name("counterDrawerAlert");
  addClass(*this, "counter-alert");
  addScreenCss("counterAlert", kAlertCss);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(22);
  column->set_margin_bottom(18);
  auto* text = Gtk::make_managed<Gtk::Label>("Please enter opening amount for cash drawer.");
  text->set_xalign(0);
  text->set_line_wrap(true);
  addClass(*text, "body-large");
  addClass(*text, "counter-alert-text");
  column->pack_start(*text, false, false);

  AppTextFieldOptions options;
  options.inputType = InputType::Number;
  options.isRequired = true;
  options.isDense = true;
  options.borderRequired = false;
  options.fillColor = AppColors::lightContainerColor;  // the theme's container colour
  options.hintText = "Opening Amount";
  options.validation = [this](const std::string& value) { return validateAmount(value); };
  // Finishing the edit starts the same save as the OKAY button, so both can ask for it in quick
  // succession.
  options.onEditingComplete = [this] { spawn(okay()); };
  amount_ = Gtk::make_managed<AppTextField>(false, options);
  amount_->set_name("openingAmount");
  amount_->set_margin_start(0);
  amount_->set_margin_top(4);
  // Puts the field in the form that okay() validates before it reads the amount.
  form_.add(*amount_);
  column->pack_start(*amount_, false, false);

  ElevatedButtonOptions okayOptions;
  okayOptions.width = 10;
  okayOptions.height = 35;
  okayOptions.borderRadius = 4;
  okayOptions.textSize = 16;
  ElevatedButtonOptions laterOptions = okayOptions;
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  buttons->set_halign(Gtk::ALIGN_END);
  auto* okayButton = appElevatedButton([this] { spawn(okay()); }, "OKAY", okayOptions);
  okayButton->set_name("counterOkay");
  auto* laterButton = appElevatedButton([this] { later(); }, "LATER", laterOptions);
  laterButton->set_name("counterLater");
  buttons->pack_start(*okayButton, false, false);
  buttons->pack_start(*laterButton, false, false);
  column->pack_start(*buttons, false, false, 6);
  add(*column);
  show_all_children();

  // The container colour of the theme in force, known once the dialog is in the window (the
  // field takes it from the theme).
  signal_hierarchy_changed().connect([this, laterButton](Gtk::Widget*) {
    Color fill = isDark(*this) ? AppColors::darkContainerColor : AppColors::lightContainerColor;
    styleWidget(*laterButton, "background-image: none; background-color: " + cssColor(fill) + ";");
  });
}

// onGone_ is called unchecked, so the owner must pass a callable. After OKAY or LATER this is its
// second call, so it must bear being repeated.
CounterDrawerAlert::~CounterDrawerAlert() {
  // However the prompt goes away, a later dashboard may ask again.
  onGone_();
}

// Text that doesn't parse, such as "12a", passes here without an error; okay() catches it and
// shows the alert instead.
std::optional<std::string> CounterDrawerAlert::validateAmount(const std::string& value) const {
  if (value.empty()) return std::string("Required");
  if (auto amount = parseOpeningAmount(value); amount && *amount < 0)
    return std::string(kNegativeDrawerAmount);
  return std::nullopt;
}

Task<> CounterDrawerAlert::okay() {
  if (saving_) co_return;
  if (!form_.validate()) co_return;
  std::optional<std::int64_t> amount = parseOpeningAmount(amount_->text());
  if (!amount) {
    AlertMessage::showError(kInvalidDrawerAmount);
    co_return;
  }
  saving_ = true;
  bool stored = false;
  try {
    co_await counter_.openCounter(*amount);
    stored = true;
  } catch (const std::exception&) {
    // The façade has printed what failed; the cashier is asked again.
  }
  // Cleared on success and failure alike, otherwise a failed save would block every further try.
  saving_ = false;
  if (!stored) {
    AlertMessage::showError(kInvalidDrawerAmount);
    co_return;
  }
  onGone_();
  navigator_.pop();
}

void CounterDrawerAlert::later() {
  onGone_();
  navigator_.pop();
}

}  // namespace till
