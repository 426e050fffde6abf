/*
 * Drives notices, toasts and the blocking loader over a small page in a window. Time is stepped by
 * hand with a fake clock, and runPendingWork or settle then lets due work finish before results
 * are read. A NoticeHandle tells whether its own notice is still up, while liveNotices gives the
 * widgets, oldest first. Stacking is judged by position in the host's layers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "helper/alert_message.h"
#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/ui/navigator.h"
#include "support/ui_fixture.h"
#include "support/ui_harness.h"

using namespace till;
using namespace till::test;
using namespace std::chrono_literals;

namespace {

// A window with the root navigator over one page holding a button and an entry.
class NoticeTest : public RootPageTest {
 protected:
  // The caller owns the returned page, and the page owns its managed children. The raw pointers
  // kept here are therefore valid only while the page lives.
  std::unique_ptr<Gtk::Widget> rootPage() override {
    auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    pageButton = Gtk::make_managed<Gtk::Button>("Send");
    pageButton->set_name("pageButton");
    pageButton->signal_clicked().connect([this] { ++clicks; });
    pageEntry = Gtk::make_managed<Gtk::Entry>();
    // An entry emits this on Return, so the count shows whether the key got through.
    pageEntry->signal_activate().connect([this] { ++activations; });
    page->pack_start(*pageButton, false, false);
    page->pack_start(*pageEntry, false, false);
    page->show_all();
    return page;
  }

  // Matches only the layer's own widget, not one inside it, and gives -1 when there is none. A
  // higher index lies further on top.
  int layerIndexOf(Gtk::Widget* w) {
    const auto& layers = host->layers();
    for (std::size_t i = 0; i < layers.size(); ++i) {
      if (&layers[i]->widget() == w) return static_cast<int>(i);
    }
    return -1;
  }

  int clicks = 0;
  int activations = 0;
};

TEST_F(NoticeTest, ANoticeIsDrawnAboveAnOpenDialog) {
  spawn(navigator->showModal([](RouteContext&) {
    auto card = std::make_unique<Gtk::Button>("Dialog button");
    card->set_name("dialogButton");
    card->show();
    return card;
  }));
  settle();
  ASSERT_TRUE(navigator->topIsModal());
  NoticeHandle notice = AlertMessage::showError("Something went wrong!!");
  ASSERT_FALSE(notice.empty());
  // Gives the notice time to slide in before isShown is asked.
  fake->advance(300ms);
  settle();
  auto live = AlertMessage::liveNotices();
  ASSERT_EQ(live.size(), 1u);
  Gtk::Widget* dialog = findByName(window->window(), "dialogButton");
  ASSERT_NE(dialog, nullptr);
  // The band lies above the dialog's layer and is on screen.
  int dialogLayer = -1;
  // The button lies somewhere inside its layer, so the layer is found by ancestry instead of
  // layerIndexOf.
  for (std::size_t i = 0; i < host->layers().size(); ++i) {
    if (dialog->is_ancestor(host->layers()[i]->widget())) dialogLayer = static_cast<int>(i);
  }
  EXPECT_GT(layerIndexOf(live[0]), dialogLayer);
  EXPECT_TRUE(isShown(*live[0]));
  EXPECT_EQ(textOf(*findByName(*live[0], "noticeText")), "Something went wrong!!");
}

TEST_F(NoticeTest, NoticesSlideInStayAndGoAfterElevenHundredMilliseconds) {
  NoticeHandle first = AlertMessage::showError("first");
  fake->advance(200ms);
  NoticeHandle second = AlertMessage::showSuccess("second");
  auto live = AlertMessage::liveNotices();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_GT(layerIndexOf(live[1]), layerIndexOf(live[0]));  // the newer one on top
  // Each notice counts from its own start. The first began at 0 and goes at 1100 ms; the second
  // began at 200 and goes at 1300, which the last step of 200 reaches.
  fake->advance(899ms);                                     // 1099 ms after the first
  EXPECT_TRUE(first.showing());
  fake->advance(1ms);
  runPendingWork();
  EXPECT_FALSE(first.showing());
  EXPECT_TRUE(second.showing());
  fake->advance(200ms);
  runPendingWork();
  EXPECT_FALSE(second.showing());
  EXPECT_TRUE(AlertMessage::liveNotices().empty());
}

// A notice about data set aside, not saved or not read: it stays until the cashier closes it.
TEST_F(NoticeTest, ANoticeUntilClosedStaysUntilItsCloseButtonIsPressed) {
  NoticeHandle timed = AlertMessage::showError("Something went wrong!!");
  NoticeHandle lasting = AlertMessage::showUntilClosed(NoticeKind::Warning, "The record store was damaged.");
  // A timed notice has no close button, as it goes by itself.
  EXPECT_EQ(findByName(*AlertMessage::liveNotices()[0], "noticeClose"), nullptr);
  // A minute is far beyond the 1100 ms of a timed notice, so only the lasting one can remain.
  fake->advance(60000ms);
  runPendingWork();
  EXPECT_FALSE(timed.showing());
  ASSERT_TRUE(lasting.showing());
  auto live = AlertMessage::liveNotices();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_TRUE(isShown(*live[0]));
  Gtk::Widget* close = findByName(*live[0], "noticeClose");
  ASSERT_NE(close, nullptr);
  click(*close);
  settle();
  EXPECT_TRUE(lasting.showing());  // it slides out first
  fake->advance(300ms);
  runPendingWork();
  EXPECT_FALSE(lasting.showing());
  EXPECT_TRUE(AlertMessage::liveNotices().empty());
}

TEST_F(NoticeTest, ANoticeShowsAtMostThreeHundredCharacters) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::string e = "\u00E9";  // two bytes, one character
  // The limit counts characters, not bytes. Exactly 300 are shown whole; a longer text keeps 299
  // and an ellipsis, again 300. The 400 accented letters are 800 bytes and must not be cut inside
  // a letter. A byte that is not UTF-8 becomes the replacement character.
  const Case cases[] = {
      {std::string(300, 'a'), std::string(300, 'a')},
      {std::string(10032, 'a'), std::string(299, 'a') + "\u2026"},
      {[&] {
         std::string t;
         for (int i = 0; i < 400; ++i) t += e;
         return t;
       }(),
       [&] {
         std::string t;
         for (int i = 0; i < 299; ++i) t += e;
         return t + "\u2026";
       }()},
      {std::string("bad \xFF byte"), "bad \uFFFD byte"},
  };
  for (const Case& c : cases) {
    NoticeHandle n = AlertMessage::showError(c.text);
    EXPECT_EQ(textOf(*findByName(*AlertMessage::liveNotices().back(), "noticeText")), c.shown)
        << c.text.substr(0, 20);
    // Taken away before the next case, so notices do not pile up.
    n.remove();
    runPendingWork();
  }
}

TEST_F(NoticeTest, WithoutARootNavigatorNothingIsShown) {
  navigatorKey().detach(navigator.get());
  EXPECT_TRUE(AlertMessage::showWarning("nowhere").empty());
  EXPECT_TRUE(AlertMessage::liveNotices().empty());
  // Puts back the navigator the fixture attached, before the fixture is torn down.
  navigatorKey().attach(navigator.get());
}

TEST_F(NoticeTest, ANoticeCanBeTakenAwayAtOnce) {
  NoticeHandle n = AlertMessage::showWarning("warn");
  fake->advance(100ms);
  n.remove();
  runPendingWork();
  // The clock has not moved since remove(), so there is no slide out to wait for here.
  EXPECT_FALSE(n.showing());
  fake->advance(2000ms);  // its timers end quietly
  EXPECT_TRUE(AlertMessage::liveNotices().empty());
}

TEST_F(NoticeTest, ANewToastReplacesTheOldOneAndGoesAfterTwoSeconds) {
  ShowToast::showErrorToast(*pageButton, "first");
  fake->advance(1000ms);
  ShowToast::showErrorToast(*pageButton, "second");
  Gtk::Widget* toast = ShowToast::current(*host);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(textOf(*findByName(*toast, "toastText")), "second");
  EXPECT_EQ(findAllByName(window->window(), "errorToast").size(), 1u);
  // The first toast's two seconds ended at 2000 ms, inside this step from 1000 to 2999. Its timer
  // must not take the second toast away.
  fake->advance(1999ms);
  runPendingWork();
  EXPECT_NE(ShowToast::current(*host), nullptr);
  fake->advance(1ms);
  runPendingWork();
  EXPECT_EQ(ShowToast::current(*host), nullptr);
}

TEST_F(NoticeTest, TheLoaderStopsAClickAndReturn) {
  // With the focus on the entry, Return would activate it if the loader let the key through.
  pageEntry->grab_focus();
  settle();
  {
    // The loader blocks input for as long as this object lives; the closing brace takes it down.
    ShowLoader loader(*pageButton);
    settle();
    ASSERT_TRUE(loader.showing());
    EXPECT_EQ(textOf(*findByName(window->window(), "loaderText")), "Loading..");
    click(*pageButton);
    pressKey("Return");
    settle();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(activations, 0);
  }
  settle();
  click(*pageButton);
  pageEntry->grab_focus();
  pressKey("Return");
  settle();
  // Exactly one each: the input given under the loader was dropped, not held back for later.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(activations, 1);
}

}  // namespace
