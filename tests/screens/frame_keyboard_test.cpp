// The frame's forms from the keyboard: Tab and Shift+Tab walk the fields in reading order, the
// focused field shows its ring, and typed text lands in the field that has the focus.

#include "Database/app_storage.h"
#include "helper/alert_message.h"
#include "screens/Login_screen/views/login_screen.h"
#include "screens/pos_account_information/views/pos_account_info_screen.h"
#include "screens_fixture.h"

using namespace till;
using namespace till::test;

namespace {

class FrameKeyboardTest : public ScreensTest {
 protected:
  Gtk::Widget* focus() { return window->window().get_focus(); }
  bool ringShown(AppTextField& field) {
    Gtk::Widget* frame = findByName(field, "appFieldFrame");
    return frame && frame->get_style_context()->has_class("focused");
  }
  // One Tab (or Shift+Tab) brings the focus and its ring to the field, and typing reaches it
  // (a field entered by Tab selects its text, so the typing replaces it).
  void expectNext(AppTextField& field, bool back, const std::string& typed) {
    pressKey(back ? "ISO_Left_Tab" : "Tab");
    settle();
    ASSERT_EQ(focus(), &field.editor()) << field.get_name();
    EXPECT_TRUE(ringShown(field)) << field.get_name();
    typeText(typed);
    settle();
    EXPECT_EQ(field.text(), typed) << field.get_name();
  }
};

TEST_F(FrameKeyboardTest, TabWalksTheSignInForm) {
  // Wide (the brand panel beside the card) and narrow, light and dark.
  for (auto [dark, width] : {std::pair{false, 900}, std::pair{true, 900}, std::pair{false, 600}}) {
    newRow();
    setDark(dark);
    start("/login", {}, width, 700);
    auto& card = dynamic_cast<LoginScreen*>(top())->card();
    card.userName().setText("");
    card.password().setText("");
    // One height for both, the eye notwithstanding.
    EXPECT_EQ(findByName(card.userName(), "appFieldFrame")->get_allocated_height(),
              findByName(card.password(), "appFieldFrame")->get_allocated_height());
    click(card.userName().editor());
    settle();
    ASSERT_EQ(focus(), &card.userName().editor());
    EXPECT_TRUE(ringShown(card.userName()));
    typeText("ann");
    settle();
    EXPECT_EQ(card.userName().text(), "ann");
    expectNext(card.password(), false, "pw");
    EXPECT_FALSE(ringShown(card.userName()));
    // Past the password: the link, then the button; back again with Shift+Tab.
    pressKey("Tab");
    settle();
    EXPECT_EQ(focus(), byName("lostPasswordButton"));
    pressKey("Tab");
    settle();
    EXPECT_EQ(focus(), byName("signInButton"));
    EXPECT_TRUE(focus()->has_visible_focus());
    shoot("sign-in focus on the button " + std::to_string(width) + (dark ? " dark" : " light"));
    pressKey("ISO_Left_Tab");
    pressKey("ISO_Left_Tab");
    settle();
    EXPECT_EQ(focus(), &card.password().editor());
    expectNext(card.userName(), true, "e");
  }
}

TEST_F(FrameKeyboardTest, TheLoaderStopsKeysOnlyWhileItIsShown) {
  start("/login");
  auto& card = dynamic_cast<LoginScreen*>(top())->card();
  card.userName().setText("");
  click(card.userName().editor());
  settle();
  {
    ShowLoader loader(*top());
    settle();
    typeText("lost");
    pressKey("Tab");
    settle();
    EXPECT_EQ(card.userName().text(), "");
    EXPECT_EQ(focus(), &card.userName().editor());
  }
  settle();
  typeText("kept");
  settle();
  EXPECT_EQ(card.userName().text(), "kept");
  expectNext(card.password(), false, "pw");
}

TEST_F(FrameKeyboardTest, TabWalksTheAccountForm) {
  signInDirectly();
  start("/posAccountDetailsScreen");
  auto& screen = *dynamic_cast<PosAccountInfoScreen*>(top());
  ASSERT_TRUE(waitFor([&] { return !screen.loading() && screen.field(0).text() == "Demo"; }));
  click(screen.field(0).editor());
  settle();
  ASSERT_EQ(focus(), &screen.field(0).editor());
  for (int i = 1; i < 6; ++i) expectNext(screen.field(i), false, "x" + std::to_string(i));
  for (int i = 4; i >= 0; --i) expectNext(screen.field(i), true, "y" + std::to_string(i));
}

}  // namespace
