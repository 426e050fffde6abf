#pragma once
// The shared labelled text field with its built-in required and e-mail tests and the
// password eye, the hint rule it shares with the drop-down, and the form that runs the tests.
// Tests run only when the form is validated, never while typing.

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppConstants/app_colors.h"

namespace till {

// The built-in test of a required field: the message, or nothing when the text passes.
// validationType "Email" or "Password" chooses the messages and the e-mail pattern; an
// e-mail longer than kMaxEmailLength is refused with the same message as a malformed one.
inline constexpr std::size_t kMaxEmailLength = 254;
std::optional<std::string> requiredFieldMessage(const std::string& text,
                                                const std::optional<std::string>& validationType,
                                                const std::string& validationMessage);

// The hint: the text followed by "*" when the field is required and the text is not empty.
std::string formFieldHint(const std::string& hintText, bool isRequired);

// Lines of a field: at most maxLine, else minLine, else 1; at least minLine, else 1.
struct LineRange {
  int min;
  int max;
};
LineRange fieldLines(std::optional<int> minLine, std::optional<int> maxLine);

// The entry inside an overlay that shows the hint while the entry is empty. GTK draws its own
// placeholder at half the text's opacity, which no theme colour makes readable; this hint
// takes the theme's muted text colour (class "field-hint"). textStart is where the entry's
// text begins inside it.
Gtk::Widget* withHint(Gtk::Entry& entry, const std::string& hint, int textStart);
// The hint shown over the entry, or null for an entry without one.
Gtk::Label* hintOf(Gtk::Entry& entry);

enum class InputType { Text, Number };
enum class FieldAlign { Start, Center, End };

struct AppTextFieldOptions {
  Glib::RefPtr<Gtk::EntryBuffer> controller;  // the one-line field's text (a new one when null)
  std::string hintText;
  std::string labelText;
  bool isRequired = false;
  InputType inputType = InputType::Text;
  std::optional<std::string> validationType;
  std::string validationMessage;
  std::optional<int> maxLine;
  std::optional<int> minLine;
  std::function<void(const std::string&)> onChange;
  std::function<void()> onEditingComplete;
  Gtk::Widget* prefix = nullptr;  // managed widgets; the field takes them
  Gtk::Widget* suffix = nullptr;  // not shown on a password field, which shows its eye
  FieldAlign textAlign = FieldAlign::Start;
  std::function<std::optional<std::string>(const std::string&)> validation;  // replaces the built-in test
  bool isDense = true;
  // The container colour of either theme (AppColors::lightContainerColor or
  // darkContainerColor) means the container colour of the theme in force; any other colour
  // is used as it is.
  std::optional<Color> fillColor;
  bool borderRequired = true;
};

class AppTextField : public Gtk::Box {
 public:
  AppTextField(bool password, AppTextFieldOptions options = {});

  std::string text() const;
  void setText(const std::string& text);
  // The editing widget: an entry for one line, a text view for more.
  Gtk::Entry* entry() { return entry_; }
  Gtk::TextView* textView() { return textView_; }
  Gtk::Widget& editor();

  bool obscured() const { return obscured_; }
  // Runs the field's test and shows its message (or clears it); the message, if any.
  std::optional<std::string> validate();
  std::string errorText() const { return error_.get_text(); }

 private:
  void toggleObscured();
  void restyle();

  AppTextFieldOptions options_;
  bool password_;
  bool obscured_;
  bool focused_ = false;
  bool hasError_ = false;
  bool ownFill_ = false;
  Gtk::Box frame_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Entry* entry_ = nullptr;
  Gtk::TextView* textView_ = nullptr;
  Gtk::Button* eye_ = nullptr;
  Gtk::Image eyeIcon_;
  Gtk::Label error_;
};

// The fields of one form: validate() runs every field's test and shows every message.
class AppForm {
 public:
  void add(AppTextField& field) { fields_.push_back(&field); }
  bool validate();

 private:
  std::vector<AppTextField*> fields_;
};

}  // namespace till
