/*
 * Exercises the form and button helpers at two levels: plain functions that turn texts, colours
 * and line counts into values, and GTK widgets built from them. Tests that need widgets call
 * initGtk first and skip without a display; the button test checks its colours before that point,
 * so those checks run either way. Fields are made with make_managed and handed to a container on
 * the stack. The Tab and wheel tests show a real window and let it settle after moving the focus,
 * since focus changes only as events are handled.
 */
#include <gtest/gtest.h>

#include "helper/app_buttons.h"
#include "helper/app_text_field.h"
#include "support/ui_harness.h"

using namespace till;

namespace {

TEST(FormMessages, BuiltInTestOfARequiredField) {
  struct Case {
    std::string text;
    // Without a type only emptiness is tested, so any text passes, as "x" does.
    std::optional<std::string> type;
    std::string message;
    // An empty optional means the text is accepted.
    std::optional<std::string> expected;
  };
  // An empty text gives the custom message if there is one, otherwise the wording for its type.
  // Filled texts are checked for the Email type: the last label needs two or more letters, so
  // "shop.c" and "c0m" fail, while an empty label in the middle ("b..cd") passes. The limit is 254
  // characters: 242 plus the 12 of "@shop.com.uk" just fits.
  const std::vector<Case> cases = {
      {"", std::nullopt, "", "Required"},
      {"", std::nullopt, "Please enter a bar code", "Please enter a bar code"},
      {"", "Email", "", "Please enter your username/email."},
      {"", "Password", "", "Please enter your password."},
      {"", "Email", "Custom", "Custom"},
      {"cashier@shop", "Email", "", "Invalid Email"},
      {"cashier@shop.c", "Email", "", "Invalid Email"},
      {"Cashier.One@shop.example.com", "Email", "", std::nullopt},
      {"a b@shop.com", "Email", "", "Invalid Email"},
      {"a.b-c%d+e_f@x-y.co.uk", "Email", "", std::nullopt},
      {"a@b..cd", "Email", "", std::nullopt},
      {"@shop.com", "Email", "", "Invalid Email"},
      {"a@.com", "Email", "", "Invalid Email"},
      {"a@@shop.com", "Email", "", "Invalid Email"},
      {"a@shop.c0m", "Email", "", "Invalid Email"},
      {"a@shop.com.", "Email", "", "Invalid Email"},
      {"caf\xC3\xA9@shop.com", "Email", "", "Invalid Email"},
      {std::string(242, 'a') + "@shop.com.uk", "Email", "", std::nullopt},  // 254 characters
      {std::string(243, 'a') + "@shop.com.uk", "Email", "", "Invalid Email"},
      // Once a stack overflow: the check is a scan of any length.
      {std::string(40000, 'a') + "@shop.com", "Email", "", "Invalid Email"},
      {"a@" + std::string(40000, 'b'), "Email", "", "Invalid Email"},
      {"anything", "Password", "", std::nullopt},
      {"x", std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    // The trace is cut to 60 characters because some cases hold 40000.
    EXPECT_EQ(requiredFieldMessage(c.text, c.type, c.message), c.expected) << c.text.substr(0, 60);
  }
}

TEST(FormMessages, HintMarkAndLines) {
  EXPECT_EQ(formFieldHint("Opening Amount", true), "Opening Amount*");
  // A required field without a hint must not show a lone star.
  EXPECT_EQ(formFieldHint("", true), "");
  EXPECT_EQ(formFieldHint("Type Here", false), "Type Here");
  // An absent maximum follows the minimum, so 8 and nothing gives 8 and 8; with both absent the
  // maximum is 1.
  EXPECT_EQ(fieldLines(8, std::nullopt).min, 8);
  EXPECT_EQ(fieldLines(8, std::nullopt).max, 8);
  EXPECT_EQ(fieldLines(4, 4).max, 4);
  EXPECT_EQ(fieldLines(std::nullopt, 1).max, 1);
  EXPECT_EQ(fieldLines(std::nullopt, std::nullopt).max, 1);
}

TEST(FormMessages, FieldsShowTheirMessagesOnlyWhenTheFormIsValidated) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  AppTextFieldOptions required;
  required.hintText = "Username/Email";
  required.isRequired = true;
  auto* user = Gtk::make_managed<AppTextField>(false, required);
  AppTextFieldOptions email;
  email.labelText = "Email ID";
  email.isRequired = true;
  email.validationType = "Email";
  auto* mail = Gtk::make_managed<AppTextField>(false, email);
  // Has a validation type but is not required, which is what switches its check off.
  AppTextFieldOptions optional;
  optional.validationType = "Email";
  auto* free = Gtk::make_managed<AppTextField>(false, optional);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.add(*user);
  box.add(*mail);
  box.add(*free);
  // Declared after the box, so the form is destroyed before the box and the fields in it.
  AppForm form;
  form.add(*user);
  form.add(*mail);
  form.add(*free);

  mail->setText("no-at-sign");
  free->setText("no-at-sign");
  EXPECT_EQ(user->errorText(), "");  // nothing while typing
  ASSERT_NE(hintOf(*user->entry()), nullptr);
  EXPECT_EQ(hintOf(*user->entry())->get_text(), "Username/Email*");
  // One call marks both failing fields, so validation does not stop at the first failure.
  EXPECT_FALSE(form.validate());
  EXPECT_EQ(user->errorText(), "Required");
  EXPECT_EQ(mail->errorText(), "Invalid Email");
  EXPECT_EQ(free->errorText(), "");  // not required: no test at all

  user->setText("cashier");
  mail->setText("cashier@shop.example");
  // The optional field still holds "no-at-sign" here, so this also shows that it cannot fail the
  // form.
  EXPECT_TRUE(form.validate());
  EXPECT_EQ(user->errorText(), "");
}

TEST(FormFields, PasswordEyeReplacesTheSuffixAndToggles) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  AppTextFieldOptions o;
  o.suffix = Gtk::make_managed<Gtk::Button>("suffix");
  o.suffix->set_name("givenSuffix");
  auto* field = Gtk::make_managed<AppTextField>(true, o);
  Gtk::Box holder;
  holder.add(*field);
  // A password field puts its eye where the suffix would go, so the given button is not in the
  // tree.
  EXPECT_EQ(test::findByName(*field, "givenSuffix"), nullptr);
  auto* eye = dynamic_cast<Gtk::Button*>(test::findByName(*field, "passwordEye"));
  ASSERT_NE(eye, nullptr);
  EXPECT_FALSE(field->entry()->get_visibility());
  // Emits the signal directly, so no window has to be shown.
  eye->clicked();
  EXPECT_TRUE(field->entry()->get_visibility());
  eye->clicked();
  EXPECT_FALSE(field->entry()->get_visibility());

  AppTextFieldOptions lines;
  lines.minLine = 4;
  lines.maxLine = 4;
  auto* note = Gtk::make_managed<AppTextField>(false, lines);
  holder.add(*note);
  // Four lines make the field a text view and leave entry() null; code handling both kinds has to
  // go through editor().
  EXPECT_NE(note->textView(), nullptr);
  EXPECT_EQ(note->entry(), nullptr);
}

TEST(Buttons, TextColourAndPairs) {
  // Light backgrounds get black text; the accent colour, or no colour at all, gets opaque white.
  EXPECT_EQ(elevatedButtonTextColor(AppColors::lightContainerColor), AppColors::colorBlack);
  EXPECT_EQ(elevatedButtonTextColor(Color{0xFFFFFFFF}), AppColors::colorBlack);
  EXPECT_EQ(elevatedButtonTextColor(ZelmarTheme::colorAccent).argb, 0xFFFFFFFFu);
  EXPECT_EQ(elevatedButtonTextColor(std::nullopt).argb, 0xFFFFFFFFu);
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  int second = 0;
  // With no first text the first button is left out, so its callback can be empty. The last
  // argument sets the height: 1 asks for 48, 0 for 40.
  Gtk::Box* column = BottomPairButtons(
      std::nullopt, std::string("Print Invoice"), {}, [&] { ++second; }, 1);
  Gtk::Box holder;
  holder.add(*column);
  EXPECT_EQ(test::findByName(*column, "pairFirst"), nullptr);
  auto* button = dynamic_cast<Gtk::Button*>(test::findByName(*column, "pairSecond"));
  ASSERT_NE(button, nullptr);
  int w, h;
  // Reads the requested size, not the allocated one, so the button need not be on screen.
  button->get_size_request(w, h);
  EXPECT_EQ(h, 48);
  button->clicked();
  EXPECT_EQ(second, 1);
  Gtk::Box* row = BottomPairButtons(
      std::string("Hold Cart"), std::string("Pay"), [] {}, [] {}, 0);
  holder.add(*row);
  EXPECT_TRUE(row->get_homogeneous());
  dynamic_cast<Gtk::Button*>(test::findByName(*row, "pairSecond"))->get_size_request(w, h);
  EXPECT_EQ(h, 40);
}

TEST(FormFields, AManyLineFieldPassesTabAndShiftTabOn) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  test::TestWindow t(400, 300);
  AppTextFieldOptions note;
  note.minLine = 2;
  note.maxLine = 4;
  auto* before = Gtk::make_managed<AppTextField>(false);
  auto* remark = Gtk::make_managed<AppTextField>(false, note);
  auto* after = Gtk::make_managed<AppTextField>(false);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 8);
  box.pack_start(*before, false, false);
  box.pack_start(*remark, false, false);
  box.pack_start(*after, false, false);
  t.window().add(box);
  box.show_all();
  t.showAndFocus();
  // A text view takes Tab as a character by default, so the test means something only if the field
  // really is one.
  ASSERT_NE(dynamic_cast<Gtk::TextView*>(&remark->editor()), nullptr);
  test::click(remark->editor());
  test::typeText("ab");
  test::pressKey("Tab");
  test::settle();
  EXPECT_EQ(t.window().get_focus(), &after->editor());
  test::click(remark->editor());
  // This is the key name X gives for Shift+Tab.
  test::pressKey("ISO_Left_Tab");
  test::settle();
  EXPECT_EQ(t.window().get_focus(), &before->editor());
  EXPECT_EQ(remark->text(), "ab");  // no tab in the text
}

// A GTK 3 combo box changes its row on a wheel turn by default; the field has to pass the turn on
// to the scroller.
TEST(FormFields, TheWheelNeverChangesAClosedDropDownFocusedOrNot) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  test::TestWindow t(400, 300);
  std::vector<std::pair<std::string, std::string>> countries = {
      {"US", "United States"}, {"CA", "Canada"}, {"DE", "Germany"}, {"FR", "France"}};
  // Collects every change report, so a change that was undone again would still show.
  std::vector<std::string> chosen;
  auto* country = Gtk::make_managed<AppDropDownField<std::string>>(
      std::string("CA"), countries, [&](const std::string& code) { chosen.push_back(code); },
      std::string("Country"), std::nullopt);
  auto* other = Gtk::make_managed<Gtk::Entry>();
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
  column.pack_start(*other, false, false);
  column.pack_start(*country, false, false);
  // At 900 high in a 300 high window it gives the page something to scroll; otherwise the
  // adjustment would stay at 0.
  auto* below = Gtk::make_managed<Gtk::Box>();
  below->set_size_request(-1, 900);
  column.pack_start(*below, false, false);
  Gtk::ScrolledWindow scroller;
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller.add(column);
  t.window().add(scroller);
  scroller.show_all();
  t.showAndFocus();
  other->grab_focus();
  test::settle();

  // Scrolling the form past the closed drop-down: the form moves, the country stays.
  test::wheel(country->combo(), true, 2);
  EXPECT_GT(scroller.get_vadjustment()->get_value(), 0);
  // Rows count from 0, so 1 is still "CA".
  EXPECT_EQ(country->combo().get_active_row_number(), 1);
  EXPECT_TRUE(chosen.empty());

  // Tabbed onto (focused but closed), the drop-down still ignores the wheel: the form moves.
  scroller.get_vadjustment()->set_value(0);
  // The entry comes just before the drop-down, so one Tab reaches it. The scroll position went
  // back to 0 so that the next check measures only the second wheel turn.
  test::pressKey("Tab");
  test::settle();
  // The focus may sit on the combo box or on a child inside it.
  ASSERT_TRUE(country->combo().has_focus() || country->combo().get_focus_child() != nullptr);
  test::wheel(country->combo(), true, 2);
  EXPECT_GT(scroller.get_vadjustment()->get_value(), 0);
  EXPECT_EQ(country->combo().get_active_row_number(), 1);
  EXPECT_TRUE(chosen.empty());
}

}  // namespace
