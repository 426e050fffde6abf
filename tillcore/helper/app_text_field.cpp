/*
 * Builds a labelled input box around either a one-line entry or a multi-line text view, with a
 * hint, an error line and, for passwords, an eye button. The constructor picks the editor from the
 * line range, wires its signals and packs the parts; from then on one of entry_ and textView_ is
 * set, and the other methods branch on that. Focus and test results are kept as flags, which
 * restyle() turns into style classes on the frame. A form calls validate() on its fields, and each
 * puts its message under its frame.
 */
#include "helper/app_text_field.h"

#include <string_view>

#include "helper/theme_style.h"
#include "platform/async/safe_call.h"

namespace till {
namespace {

// Explicit ranges keep the locale out of the test, and the bytes of a non-ASCII UTF-8 letter match
// none of them, so such an address is refused.
bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiAlnum(char c) { return asciiLetter(c) || (c >= '0' && c <= '9'); }
bool localChar(char c) { return asciiAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }
bool domainChar(char c) { return asciiAlnum(c) || c == '.' || c == '-'; }

// name@domain.tld: name of letters, digits and ._%+-, domain of letters, digits and .-, a
// tld of two or more letters. A plain scan, so a long text costs one pass and no stack.
bool isEmail(const std::string& text) {
  // Counts bytes, and comes first so that an overlong text is not scanned at all.
  if (text.size() > kMaxEmailLength) return false;
  const std::size_t at = text.find('@');
  if (at == 0 || at == std::string::npos) return false;
  for (std::size_t i = 0; i < at; ++i)
    if (!localChar(text[i])) return false;
  const std::string_view domain = std::string_view(text).substr(at + 1);
  for (char c : domain)
    if (!domainChar(c)) return false;
  // The tld holds no dot, so it follows the last one.
  const std::size_t dot = domain.rfind('.');
  // An empty domain ends here as well, since it has no dot; "a@.com" fails because its only dot
  // comes first.
  if (dot == 0 || dot == std::string_view::npos) return false;
  const std::string_view tld = domain.substr(dot + 1);
  if (tld.size() < 2) return false;
  for (char c : tld)
    if (!asciiLetter(c)) return false;
  return true;
}

// One key shared by withHint, which stores the label under it, and hintOf, which looks it up.
const Glib::Quark& hintKey() {
  static const Glib::Quark key("till-field-hint");
  return key;
}

}  // namespace

Gtk::Widget* withHint(Gtk::Entry& entry, const std::string& hint, int textStart) {
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->add(entry);
  auto* label = Gtk::make_managed<Gtk::Label>(hint);
  label->set_name("fieldHint");
  label->get_style_context()->add_class("field-hint");
  // Read once, so the entry's alignment must be set before this call; a later change would not
  // move the hint.
  float align = entry.get_alignment();
  label->set_xalign(align);
  label->set_halign(Gtk::ALIGN_FILL);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_margin_start(textStart);
  label->set_margin_end(textStart);
  overlay->add_overlay(*label);
  // Clicks on the hint reach the entry beneath it and place the cursor there.
  overlay->set_overlay_pass_through(*label, true);
  // Keeps a later show_all() from revealing the hint over an entry that already holds text; only
  // the text length decides.
  label->set_no_show_all(true);
  label->set_visible(entry.get_text_length() == 0);
  // The entry carries a plain pointer to its label, with no reference taken; the overlay owns the
  // label.
  g_object_set_qdata(G_OBJECT(entry.gobj()), hintKey(), label->gobj());
  entry.signal_changed().connect([&entry, label] { label->set_visible(entry.get_text_length() == 0); });
  return overlay;
}

Gtk::Label* hintOf(Gtk::Entry& entry) {
  auto* label = static_cast<GtkLabel*>(g_object_get_qdata(G_OBJECT(entry.gobj()), hintKey()));
  return label ? Glib::wrap(label) : nullptr;
}

// An empty text is answered first: the caller's message wins, then the one for the type, then
// "Required". The caller's message is not used for a malformed e-mail, which gives "Invalid
// Email". A password is tested only for being present.
std::optional<std::string> requiredFieldMessage(const std::string& text,
                                                const std::optional<std::string>& validationType,
                                                const std::string& validationMessage) {
  if (text.empty()) {
    if (!validationMessage.empty()) return validationMessage;
    if (validationType == "Email") return "Please enter your username/email.";
    if (validationType == "Password") return "Please enter your password.";
    return "Required";
  }
  if (validationType == "Email" && !isEmail(text)) return "Invalid Email";
  return std::nullopt;
}

std::string formFieldHint(const std::string& hintText, bool isRequired) {
  return isRequired && !hintText.empty() ? hintText + "*" : hintText;
}

// With neither given the result is 1 to 1; minLine 3 alone gives 3 to 3, and maxLine 5 alone gives
// 1 to 5.
LineRange fieldLines(std::optional<int> minLine, std::optional<int> maxLine) {
  return {minLine.value_or(1), maxLine.value_or(minLine.value_or(1))};
}

AppTextField::AppTextField(bool password, AppTextFieldOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4),
      options_(std::move(options)),
      password_(password),
      obscured_(password) {
  if (!options_.labelText.empty()) {
    auto* label = Gtk::make_managed<Gtk::Label>(options_.labelText);
    label->set_xalign(0);
    label->get_style_context()->add_class("body-large");
    label->get_style_context()->add_class("app-field-label");
    pack_start(*label, false, false);
  }
  frame_.get_style_context()->add_class("app-field");
  frame_.set_name("appFieldFrame");
  if (options_.prefix) {
    options_.prefix->set_size_request(35, 22);
    frame_.pack_start(*options_.prefix, false, false);
  }
  LineRange lines = fieldLines(options_.minLine, options_.maxLine);
  float align = options_.textAlign == FieldAlign::Start    ? 0.0f
                : options_.textAlign == FieldAlign::Center ? 0.5f
                                                           : 1.0f;
  Gtk::Widget* editor;
  // The upper bound alone chooses the editor, so a field without line settings becomes an entry.
  if (lines.max <= 1) {
    // With a shared buffer the entry starts with the text already in it, which is why the hint
    // checks the length when it is built.
    entry_ = options_.controller ? Gtk::make_managed<Gtk::Entry>(options_.controller)
                                 : Gtk::make_managed<Gtk::Entry>();
    entry_->set_has_frame(false);
    entry_->set_alignment(align);
    entry_->set_visibility(!obscured_);
    // A purpose is only a suggestion to input methods such as on-screen keyboards; it does not
    // stop letters from being typed. The password purpose is set last, so it replaces the number
    // one.
    if (options_.inputType == InputType::Number) entry_->set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
    if (password_) entry_->set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    entry_->signal_changed().connect([this] {
      safeCall("Text field", [this] {
        if (options_.onChange) options_.onChange(entry_->get_text());
      });
    });
    entry_->signal_activate().connect([this] {
      safeCall("Text field", [this] {
        if (options_.onEditingComplete) options_.onEditingComplete();
      });
    });
    // The theme gives the entry 4 px at each side.
    editor = withHint(*entry_, formFieldHint(options_.hintText, options_.isRequired), 4);
    hintOf(*entry_)->get_style_context()->add_class("body-medium");
  } else {
    textView_ = Gtk::make_managed<Gtk::TextView>();
    textView_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // Tab and Shift+Tab move the focus on, as in a one-line field.
    textView_->set_accepts_tab(false);
    textView_->set_justification(options_.textAlign == FieldAlign::Center ? Gtk::JUSTIFY_CENTER
                                 : options_.textAlign == FieldAlign::End  ? Gtk::JUSTIFY_RIGHT
                                                                          : Gtk::JUSTIFY_LEFT);
    // Rows of one line's height: at least the fewest lines, scrolling beyond the most.
    int lineHeight = 20;
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_min_content_height(lines.min * lineHeight);
    scroller->set_max_content_height(lines.max * lineHeight);
    // Lets the area grow with its text between the two bounds instead of staying at the minimum.
    scroller->set_propagate_natural_height(true);
    scroller->add(*textView_);
    // A text view has no placeholder of its own: the hint lies over it while it is empty.
    auto* hint = Gtk::make_managed<Gtk::Label>(formFieldHint(options_.hintText, options_.isRequired));
    hint->set_name("appFieldHint");
    hint->set_halign(Gtk::ALIGN_START);
    hint->set_valign(Gtk::ALIGN_START);
    hint->get_style_context()->add_class("dim-label");
    hint->set_no_show_all(true);  // shown by the text's state only
    hint->show();
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->add(*scroller);
    overlay->add_overlay(*hint);
    overlay->set_overlay_pass_through(*hint, true);
    // Both the hint's visibility and the caller's onChange hang on the buffer, so they follow text
    // set in code as well as typed text.
    textView_->get_buffer()->signal_changed().connect([this, hint] {
      safeCall("Text field", [this, hint] {
        hint->set_visible(textView_->get_buffer()->size() == 0);
        if (options_.onChange) options_.onChange(text());
      });
    });
    editor = overlay;
  }
  (entry_ ? static_cast<Gtk::Widget*>(entry_) : editor)->get_style_context()->add_class("body-medium");
  frame_.pack_start(*editor, true, true);
  if (password_) {
    eye_ = Gtk::make_managed<Gtk::Button>();
    eye_->set_name("passwordEye");
    eye_->set_relief(Gtk::RELIEF_NONE);
    eye_->set_image(eyeIcon_);
    eye_->get_style_context()->add_class("password-eye");
    // The eye is a mouse helper: Tab goes from field to field.
    eye_->set_can_focus(false);
    eye_->signal_clicked().connect([this] { safeCall("Password eye", [this] { toggleObscured(); }); });
    frame_.pack_end(*eye_, false, false);
    eyeIcon_.set_from_icon_name(obscured_ ? "view-conceal-symbolic" : "view-reveal-symbolic",
                                Gtk::ICON_SIZE_BUTTON);
    setAccessibleName(*eye_, obscured_ ? "Show password" : "Hide password");
    if (options_.suffix) {
      // The eye takes the suffix's place; the suffix is not shown.
      delete options_.suffix;
      options_.suffix = nullptr;
    }
  } else if (options_.suffix) {
    frame_.pack_end(*options_.suffix, false, false);
  }
  editor->add_events(Gdk::FOCUS_CHANGE_MASK);
  // For a one-line field the local editor is the overlay, which does not take the keyboard focus,
  // so the handlers go on the entry itself.
  Gtk::Widget& focusTarget = entry_ ? static_cast<Gtk::Widget&>(*entry_) : *textView_;
  focusTarget.signal_focus_in_event().connect([this](GdkEventFocus*) {
    focused_ = true;
    restyle();
    // Returning false lets the widget's own focus handling run too.
    return false;
  });
  focusTarget.signal_focus_out_event().connect([this](GdkEventFocus*) {
    focused_ = false;
    restyle();
    return false;
  });
  pack_start(frame_, false, false);
  error_.set_name("appFieldError");
  error_.set_xalign(0);
  error_.set_line_wrap(true);
  error_.set_lines(2);
  error_.set_ellipsize(Pango::ELLIPSIZE_END);
  error_.get_style_context()->add_class("app-field-error");
  // Must precede show_all() below, or an empty error line would take up room before the first
  // test.
  error_.set_no_show_all(true);
  pack_start(error_, false, false);
  restyle();
  show_all();
}

// Gives the widget that holds the text, not the overlay the constructor packs around it.
Gtk::Widget& AppTextField::editor() { return entry_ ? static_cast<Gtk::Widget&>(*entry_) : *textView_; }

std::string AppTextField::text() const {
  if (entry_) return entry_->get_text();
  return textView_->get_buffer()->get_text();
}

// Goes through the same change signals as typing, so the hint is updated and onChange is called
// for a changed text.
void AppTextField::setText(const std::string& text) {
  if (entry_) {
    entry_->set_text(text);
  } else {
    textView_->get_buffer()->set_text(text);
  }
}

// The caller's test runs whether or not the field is required. Without one, an optional field
// always passes, even with validationType "Email" and a malformed text. A pass also clears an
// earlier message and the error outline.
std::optional<std::string> AppTextField::validate() {
  std::optional<std::string> message;
  if (options_.validation) {
    message = options_.validation(text());
  } else if (options_.isRequired) {
    message = requiredFieldMessage(text(), options_.validationType, options_.validationMessage);
  }
  hasError_ = message.has_value();
  error_.set_text(message.value_or(""));
  error_.set_visible(hasError_);
  restyle();
  return message;
}

// The icon shows the present state while the accessible name tells what a click will do: a hidden
// text has the concealed icon and the name "Show password".
void AppTextField::toggleObscured() {
  obscured_ = !obscured_;
  if (entry_) entry_->set_visibility(!obscured_);
  eyeIcon_.set_from_icon_name(obscured_ ? "view-conceal-symbolic" : "view-reveal-symbolic",
                              Gtk::ICON_SIZE_BUTTON);
  if (eye_) setAccessibleName(*eye_, obscured_ ? "Show password" : "Hide password");
}

// Can be called at any time, as it derives each class afresh from the options and flags. It runs
// at construction, at each focus change and after each test.
void AppTextField::restyle() {
  // The outlines, fill and focus ring come from the theme's style sheet by these classes;
  // only a fill colour of the caller's own is set here.
  auto context = frame_.get_style_context();
  auto mark = [&](const char* name, bool on) { on ? context->add_class(name) : context->remove_class(name); };
  bool containerFill = options_.fillColor && (*options_.fillColor == AppColors::lightContainerColor ||
                                              *options_.fillColor == AppColors::darkContainerColor);
  mark("dense", options_.isDense);
  mark("loose", !options_.isDense);
  mark("filled", containerFill);
  mark("borderless", !options_.borderRequired);
  mark("focused", focused_);
  mark("error", hasError_);
  // ownFill_ limits this to the first call, so repeated focus changes do not style the frame
  // again.
  if (options_.fillColor && !containerFill && !ownFill_) {
    styleWidget(frame_, "background-color: " + cssColor(*options_.fillColor) + ";");
    ownFill_ = true;
  }
}

bool AppForm::validate() {
  bool ok = true;
  // The field's test stands before "&& ok" on purpose: the other way round, the first failure
  // would skip the remaining tests and leave their messages unshown.
  for (AppTextField* field : fields_) ok = !field->validate().has_value() && ok;
  return ok;
}

}  // namespace till
