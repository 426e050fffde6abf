/*
 * Asks for a weight in a modal card and passes the accepted number to a callback.
 * showWeightPromptDialog hands the navigator a builder for the dialog; while the user types, the
 * field's change handler cuts the text down to what filterWeightText keeps, and Enter or the add
 * button leads to submit. There validateWeight decides: a message keeps the dialog open, no
 * message means the callback runs and the navigator pops. The flag done_ is shared by submit and
 * the cancel button, so between them they pop at most once.
 */
#include "app_widgets/weight_prompt_dialog.h"

#include "app_widgets/dialogs.h"
#include "app_widgets/screen_style.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "platform/async/loop.h"
#include "platform/async/safe_call.h"
#include "platform/decimal_text.h"

namespace till {
namespace {

constexpr const char* kWeightCss =
    R"css(.weight-dialog { background-color: @light_card; border-radius: 12px; padding: 20px; }
.dark .weight-dialog { background-color: @dark_card; }
.weight-title { font-size: 18px; font-weight: 600; }
.weight-small { font-size: 12px; }
.weight-error { color: @error; font-size: 12px; }
.weight-field.invalid { border: 1px solid @error; }
)css";

}  // namespace

std::string filterWeightText(std::string_view text) {
  return leadingTypedNumber(text, typedDecimalMarks(), -1);
}

std::optional<double> typedWeight(std::string_view text) {
  // Trims by itself, so submit can pass the field's raw text and still read the same number that
  // validateWeight checked.
  return parseTypedNumber(trimWhiteSpace(text), typedDecimalMarks());
}

// The checks run in order and the first that fails gives the message: blank text, then no positive
// number, then the limit.
std::optional<std::string> validateWeight(const std::string& text,
                                          const std::optional<std::string>& productWeight,
                                          const std::optional<std::string>& unit) {
  std::string_view t = trimWhiteSpace(text);
  if (t.empty()) return std::string("Required");
  std::optional<double> entered = typedWeight(t);
  // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
  if (!entered || !(*entered > 0)) return std::string("Please enter the valid Amount!!");
  std::optional<double> limit = parseDecimal(productWeight.value_or(""));
  // The limit itself is allowed: with a limit of 2.5, an entry of 2.5 passes and 2.6 does not. A
  // product weight that is missing, unreadable or not positive sets no limit.
  if (limit && *limit > 0 && *entered > *limit)
    return "Weight cannot exceed " + formatQuantity(*limit) + " " + unit.value_or("");
  return std::nullopt;
}

WeightPromptDialog::WeightPromptDialog(RouteContext& context, std::string title,
                                       std::optional<std::string> productWeight,
                                       std::optional<std::string> unit, std::function<void(double)> onSubmit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      navigator_(context.navigator()),
      productWeight_(std::move(productWeight)),
      unit_(std::move(unit)),
      onSubmit_(std::move(onSubmit)) {
  addScreenCss("weightPrompt", kWeightCss);
  setUpDialogCard(*this, "weightPromptDialog", "weight-dialog", 340);

  pack_start(*dialogHeading("Modify Weight", "weight-title"), false, false);
  auto* name = Gtk::make_managed<Gtk::Label>(title);
  name->set_name("weightProductTitle");
  name->set_xalign(0);
  name->set_line_wrap(true);
  name->set_lines(2);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_max_width_chars(36);
  pack_start(*name, false, false);
  // Shown only when weight and unit are both there, so the line never ends without its unit.
  if (productWeight_ && !productWeight_->empty() && unit_ && !unit_->empty()) {
    auto* line = Gtk::make_managed<Gtk::Label>("Product Weight: " + *productWeight_ + " " + *unit_);
    line->set_name("weightProductWeight");
    line->set_xalign(0);
    addClass(*line, "weight-small");
    pack_start(*line, false, false);
  }

  field_.set_name("weightField");
  field_.set_placeholder_text(fieldNumberText(0, 2, storedCurrencyFormat()));
  field_.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  field_.set_activates_default(false);
  addClass(field_, "weight-field");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->pack_start(field_, true, true);
  auto* suffix = Gtk::make_managed<Gtk::Label>(unit_.value_or(""));
  suffix->set_name("weightUnit");
  row->pack_start(*suffix, false, false);
  pack_start(*row, false, false);
  // The filter works on the whole text after each change: "1.2.3" typed keeps "1.2" (and
  // "1,5" stays in a "," store).
  field_.signal_changed().connect([this] {
    // set_text below emits the changed signal again; the flag makes those nested calls return at
    // once.
    if (filtering_) return;
    std::string text = field_.get_text();
    std::string kept = filterWeightText(text);
    if (kept != text) {
      filtering_ = true;
      // Entry positions count characters, not bytes, hence the UTF-8 length. The cursor goes
      // behind the last kept character.
      int pos = static_cast<int>(g_utf8_strlen(kept.c_str(), -1));
      field_.set_text(kept);
      field_.set_position(pos);
      filtering_ = false;
    }
  });
  field_.signal_activate().connect([this] { safeCall("Weight dialog", [this] { submit(); }); });

  setUpDialogError(error_, "weightError", "weight-error");
  pack_start(error_, false, false);

  auto* buttons = BottomPairButtons(
      std::string("Cancel"), std::string("ADD"),
      [this] {
        if (done_) return;
        done_ = true;
        navigator_.pop();
      },
      [this] { submit(); }, 0);
  buttons->set_name("weightButtons");
  pack_start(*buttons, false, false);
  show_all_children();
  focusWhenShown(*this, field_);
}

void WeightPromptDialog::submit() {
  if (done_) return;
  std::string text = field_.get_text();
  // A failed check leaves done_ unset, so the user can correct the text and submit again.
  if (std::optional<std::string> message = validateWeight(text, productWeight_, unit_)) {
    error_.set_text(*message);
    error_.show();
    field_.get_style_context()->add_class("invalid");
    return;
  }
  error_.hide();
  field_.get_style_context()->remove_class("invalid");
  // The same text has just passed validateWeight, so a number is present and the 0 is not used.
  double weight = typedWeight(text).value_or(0);
  // Set before the callback, so a second submit or a cancel arriving while it runs does nothing.
  done_ = true;
  if (onSubmit_) onSubmit_(weight);
  navigator_.pop();
}

Task<std::any> showWeightPromptDialog(Navigator& navigator, std::string title,
                                      std::optional<std::string> productWeight,
                                      std::optional<std::string> unit, std::function<void(double)> onSubmit) {
  return showAppDialog(
      navigator, "weightPromptDialog", true,
      [title = std::move(title), productWeight = std::move(productWeight), unit = std::move(unit),
       onSubmit = std::move(onSubmit)](RouteContext& context) -> std::unique_ptr<Gtk::Widget> {
        // The arguments are copied, not moved, so the builder keeps its own values and can run
        // again.
        return std::make_unique<WeightPromptDialog>(context, title, productWeight, unit, onSubmit);
      });
}

}  // namespace till
