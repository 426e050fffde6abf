/*
 * Exercises the till's shared widgets: how a picture text is classified, fetched and cached, how
 * titles and bars are laid out, and how dialogs, notices, focus and the drop-down answer input.
 * The free-standing widget tests skip when GTK has no display; the page tests share a fixture with
 * a navigator over one page. Layout, mapping and notices come about in the main loop, so checks
 * that depend on them first run the loop until it settles or a condition holds. The picture cache
 * folder and the fetcher are global settings: a test that sets them puts them back at its end, or
 * the next test would inherit them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_widgets/app_widgets.h"
#include "app_widgets/list_drop_down.h"
#include "app_widgets/title_label.h"
#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/ui/navigator.h"
#include "support/bad_answer_server.h"
#include "support/ui_fixture.h"
#include "support/ui_harness.h"

using namespace till;
using namespace std::chrono_literals;

namespace {

// The kind depends on the disk as well as on the text: logo.png and missing.png are written alike,
// yet only the one that exists under the given root is an asset. The root is a temporary folder,
// so the outcome does not hang on the working directory.
TEST(Pictures, WhereAPictureTextLeads) {
  test::TempDir assets;
  std::filesystem::create_directories(assets.path() + "/assets/images");
  test::writeFile(assets.file("assets/images/logo.png"), "png");
  test::TempDir outside;
  test::writeFile(outside.file("secret"), "x");
  // The link's target exists and can be read, so the placeholder expected for it comes from where
  // the link leads and not from a missing file.
  std::filesystem::create_symlink(outside.file("secret"), assets.file("assets/images/link.png"));
  using Kind = PictureSource::Kind;
  struct Case {
    std::optional<std::string> text;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {"  HTTPS://shop.example/a.png ", Kind::Network},
      {"http://shop.example/a.png", Kind::Network},
      {"assets/images/logo.png", Kind::Asset},
      {"", Kind::Placeholder},
      {std::nullopt, Kind::Placeholder},
      {"/etc/passwd", Kind::Placeholder},
      {"assets/../../etc/passwd", Kind::Placeholder},
      {"assets/images/link.png", Kind::Placeholder},  // a link out of the folder
      {"assets/images/missing.png", Kind::Placeholder},
      {"ftp://shop.example/a.png", Kind::Placeholder},
  };
  for (const auto& c : cases) {
    PictureSource s = pictureSource(c.text, assets.path());
    EXPECT_EQ(s.kind, c.kind) << c.text.value_or("(none)");
  }
  // Blanks around the address are cut off, but its letters stay as typed: the scheme is matched
  // without regard to case and is not rewritten to lower case.
  EXPECT_EQ(pictureSource("  HTTPS://shop.example/a.png ", assets.path()).location,
            "HTTPS://shop.example/a.png");
}

TEST(Pictures, CacheFilesAreNamedByAHashOfTheAddress) {
  // The query holds slashes and parent folders on purpose. If any of the address reached the file
  // name, the text after the last slash would be "y" instead of the digits checked below.
  std::string a = imageCacheFile("https://shop.example/a.png?x=../../y");
  std::string b = imageCacheFile("https://shop.example/b.png");
  EXPECT_NE(a, b);
  std::string name = a.substr(a.rfind('/') + 1);
  // 64 hexadecimal digits of 4 bits each make a 256-bit hash. Only lower-case digits are allowed,
  // so one address has one spelling of its file name.
  EXPECT_EQ(name.size(), 64u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The path under test runs from the fetcher through the decoder to the cache file, and from that
// file back to a second decode. The counter tells the two sources apart: it rises only when the
// fetcher is asked.
TEST(Pictures, ADownloadedPictureIsKeptAndReadBackFromTheCache) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  test::TempDir cache;
  setPictureCacheFolder(cache.file("pictures"));
  int fetches = 0;
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 4, 4);
  gchar* buffer;
  gsize size;
  gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &buffer, &size, "png", nullptr, nullptr);
  std::string png(buffer, size);
  g_free(buffer);
  // The fetcher holds references to the counter and the picture bytes, which are locals of this
  // test. It has to be taken out again before they go out of scope.
  setPictureFetcher([&](const std::string&) -> Task<std::string> {
    ++fetches;
    return ready(png);
  });
  std::string address = "https://shop.example/cached.png";
  EXPECT_EQ(test::await(loadNetworkPicture(address, {4, 4, PictureFit::Contain}))->pixbuf->get_width(), 4);
  // Another box size needs another decode, so the 4 x 4 picture comes back 2 pixels wide. The
  // bytes for it come from the cache file, which is why the count of fetches stays at 1.
  EXPECT_EQ(test::await(loadNetworkPicture(address, {2, 2, PictureFit::Contain}))->pixbuf->get_width(), 2);
  EXPECT_EQ(fetches, 1);
  // The file holds the downloaded bytes as they came, not the scaled pixels. That is what lets one
  // file serve every size asked for later.
  EXPECT_EQ(test::readFile(imageCacheFile(address)), png);
  EXPECT_TRUE(Glib::file_test(imageCacheFile(address), Glib::FILE_TEST_IS_REGULAR));
  // What does not decode is not kept.
  setPictureFetcher([&](const std::string&) -> Task<std::string> {
    ++fetches;
    return ready(std::string("not a picture"));
  });
  // The added letter makes a new address. The old one already has a file in the cache and would be
  // answered from it without reaching the new fetcher.
  EXPECT_THROW(test::await(loadNetworkPicture(address + "x", {4, 4, PictureFit::Contain})), std::exception);
  EXPECT_FALSE(Glib::file_test(imageCacheFile(address + "x"), Glib::FILE_TEST_EXISTS));
  setPictureFetcher({});
  setPictureCacheFolder("");
}

// A picture download ends as soon as it is known to pass 10 MB: at a Content-Length above
// it, or at the first byte past it. The servers then stall, so only a client that stops
// early gets its answer before the receive time-out.
TEST(Pictures, ADownloadPastTenMegabytesStopsAtTheLimit) {
  test::TempDir cache;
  setPictureCacheFolder(cache.file("pictures"));
  const std::size_t limit = 10 * 1024 * 1024;
  // This server sends only its header, one byte over the limit at 10485761, and no body. The
  // refusal can therefore come from the declared length alone.
  test::BadAnswerServer declared(
      test::BadAnswerServer::head(
          200, {"Content-Type: image/png", "Content-Length: " + std::to_string(limit + 1)}),
      test::BadAnswerServer::After::stall);
  // The body passes the limit by 64 KiB. As one chunk its length line is the size in hexadecimal,
  // 0xa00000 + 0x10000 = a10000, and no closing chunk follows, so the client cannot learn the end
  // of the answer from the server.
  std::string body(limit + 64 * 1024, 'p');
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  test::BadAnswerServer streamed(
      test::BadAnswerServer::head(200, {"Content-Type: image/png", "Transfer-Encoding: chunked"}) + size +
          body,
      test::BadAnswerServer::After::stall);
  for (test::BadAnswerServer* server : {&declared, &streamed}) {
    std::string failure;
    try {
      test::await(loadNetworkPicture(server->url() + "big.png", {4, 4, PictureFit::Contain}));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, "The answer is too large.");
  }
  EXPECT_LT(streamed.bytesSent(), body.size() + 100);
  // is_empty throws for a path that does not exist, so existence is asked first. Both a folder
  // never made and an empty one count as nothing kept.
  EXPECT_FALSE(std::filesystem::exists(cache.file("pictures")) &&
               !std::filesystem::is_empty(cache.file("pictures")));
  setPictureCacheFolder("");
}

TEST(Pictures, PlaceholderIconSizeAndUnconstrainedSizes) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  Gtk::Box holder;
  Gtk::Widget* small = ImageView(holder, "", 40.0, 40.0, PictureFit::Contain);
  // A width of -1 and a height of 0 both stand for "no limit" here. Each must turn into a size
  // request of -1, GTK's value for unset, and not into a request of zero pixels.
  Gtk::Widget* free = ImageView(holder, std::nullopt, -1.0, 0.0, PictureFit::Contain);
  holder.add(*small);
  holder.add(*free);
  int w, h;
  small->get_size_request(w, h);
  EXPECT_EQ(h, 40);
  free->get_size_request(w, h);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
}

// The title label is held against an ordinary GTK label with the same text and width. Comparing
// the two instead of fixed numbers keeps the test independent of the fonts installed.
TEST(TitleLabel, WrapsAsAPlainTwoLineLabelAtTheWidthItIsGiven) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  test::TestWindow t(600, 300);
  Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 10);
  Gtk::Box oursPlace(Gtk::ORIENTATION_VERTICAL), plainPlace(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label* ours = wrappedTitleLabel(2);
  // What the card's title was: wrapped, two lines, asking for one character of width.
  Gtk::Label plain;
  plain.set_line_wrap(true);
  plain.set_lines(2);
  plain.set_ellipsize(Pango::ELLIPSIZE_END);
  plain.set_max_width_chars(1);
  plain.set_xalign(0);
  // Each label gets a box of its own, packed without expanding. The size request on that box then
  // sets the width the label is given, and neither label can widen the other.
  oursPlace.pack_start(*ours, false, false);
  plainPlace.pack_start(plain, false, false);
  row.pack_start(oursPlace, false, false);
  row.pack_start(plainPlace, false, false);
  t.window().add(row);
  t.showAndFocus();
  const std::vector<std::string> texts = {
      "Tea", "Mountain Cheese (sold by weight)", "",
      "A title long enough to need more than the two lines a card gives it, so it is cut at the end",
      "Espresso"};
  // Both labels are reused for all texts and then for the narrower width. A layout remembered from
  // an earlier text or width would show up as a wrong line count or height.
  for (int width : {160, 90}) {
    oursPlace.set_size_request(width, -1);
    plainPlace.set_size_request(width, -1);
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::to_string(width) + ": " + text);
      ours->set_text(text);
      plain.set_text(text);
      test::settle();
      EXPECT_EQ(ours->get_allocated_width(), width);
      EXPECT_EQ(ours->get_allocated_height(), plain.get_allocated_height());
      Glib::RefPtr<Pango::Layout> drawn = ours->get_layout();
      EXPECT_EQ(drawn->get_line_count(), plain.get_layout()->get_line_count());
      EXPECT_EQ(drawn->is_ellipsized(), plain.get_layout()->is_ellipsized());
      // What is drawn is laid out at the width the label was given.
      EXPECT_EQ(drawn->get_width(), width * PANGO_SCALE);
    }
  }
}

TEST(Bars, CommonAppBarSpacesAndTitle) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  Gtk::Box holder;
  Gtk::Box* bar = commonAppBar("A title long enough to be cut somewhere", holder, {}, true, false);
  // With the last flag false and no actions given, neither part is built at all. The second bar
  // leaves the flags at their defaults and passes one action, and gets both parts.
  holder.add(*bar);
  EXPECT_EQ(test::findByName(*bar, "appBarBack"), nullptr);
  EXPECT_EQ(test::findByName(*bar, "appBarActions"), nullptr);
  auto* title = dynamic_cast<Gtk::Label*>(test::findByName(*bar, "appBarTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->get_ellipsize(), Pango::ELLIPSIZE_END);
  EXPECT_NE(test::findByName(*bar, "appDivider"), nullptr);
  Gtk::Box* withBack = commonAppBar("Cart", holder, {Gtk::make_managed<Gtk::Button>("x")});
  holder.add(*withBack);
  EXPECT_NE(test::findByName(*withBack, "appBarBack"), nullptr);
  EXPECT_NE(test::findByName(*withBack, "appBarActions"), nullptr);
}

TEST(Bars, TabBarSelectsOneTab) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  int chosen = -1;
  CustomTabBar tabs({{"Products (3)", std::nullopt, "assets/images/product_icon.png"},
                     {"Categories (2)", std::nullopt, "assets/images/category_icon.png"}},
                    0, [&](int i) { chosen = i; });
  // The text sits in a widget inside the tab, so the search climbs from it to the enclosing toggle
  // button, the one that can be activated.
  auto* second = dynamic_cast<Gtk::ToggleButton*>(
      test::findByText(tabs, "Categories (2)")->get_ancestor(GTK_TYPE_TOGGLE_BUTTON));
  ASSERT_NE(second, nullptr);
  second->set_active(true);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(tabs.selected(), 1);
}

// A window with the root navigator over one page, where notices and dialogs can show.
class PageKitTest : public test::RootPageTest {
 protected:
  // Ownership goes to the caller while the raw pointer stays behind for the tests. It is valid
  // only as long as the returned box lives.
  std::unique_ptr<Gtk::Widget> rootPage() override {
    auto box = std::make_unique<Gtk::Box>();
    page = box.get();
    box->show();
    return box;
  }
  // A notice without a text label is left out of the result, so the list can be shorter than the
  // list of live notices. Count the notices themselves when their number matters.
  std::vector<std::string> noticeTexts() {
    std::vector<std::string> texts;
    for (Gtk::Widget* band : AlertMessage::liveNotices()) {
      if (auto* label = test::findByName(*band, "noticeText")) texts.push_back(test::textOf(*label));
    }
    return texts;
  }
};

TEST_F(PageKitTest, ThePageLoaderShowsTheOverlayWhileOn) {
  PageLoader loader(*page);
  EXPECT_FALSE(loader.on());
  loader.set(true);
  loader.set(true);  // a second "on" keeps the one overlay
  test::settle();
  EXPECT_TRUE(loader.on());
  // The search covers the whole window and counts every match, so a second overlay left by the
  // repeated call would be found wherever it was placed.
  EXPECT_EQ(test::findAllByName(window->window(), "loaderText").size(), 1u);
  loader.set(false);
  test::settle();
  EXPECT_FALSE(loader.on());
  EXPECT_EQ(test::findByName(window->window(), "loaderText"), nullptr);
}

TEST_F(PageKitTest, ANoticeAfterTheFrameComesOnlyOnceTheFrameHasRun) {
  showErrorAfterFrame("Disk full");
  showErrorAfterFrame("");  // nothing to say: no notice
  // This check has to come before the loop runs. A notice shown straight from the call would also
  // pass the checks after settling.
  EXPECT_TRUE(AlertMessage::liveNotices().empty());
  test::settle();
  ASSERT_EQ(AlertMessage::liveNotices().size(), 1u);
  EXPECT_EQ(noticeTexts(), std::vector<std::string>{"Disk full"});
}

TEST_F(PageKitTest, TheDialogCardHasAButtonForEachTextGiven) {
  std::vector<std::string> pressed;
  struct Case {
    std::optional<DialogButton> first, second;
    std::vector<std::string> buttons;
  } cases[] = {
      {DialogButton{"Logout", [&] { pressed.push_back("Logout"); }}, std::nullopt, {"Logout"}},
      {DialogButton{"Cancel", [&] { pressed.push_back("Cancel"); }},
       DialogButton{"Okay", [&] { pressed.push_back("Okay"); }},
       {"Cancel", "Okay"}},
      {std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    pressed.clear();
    AppDialogCard card;
    card.name = "testDialog";
    card.title = "Title";
    card.message = "The message.";
    card.first = c.first;
    card.second = c.second;
    auto* body = Gtk::make_managed<Gtk::Label>("Body");
    // The card's texts are found by names built from the card's own name, here "testDialog" with
    // "Title" or "Content" added. The given body widget is placed inside the returned box.
    std::unique_ptr<Gtk::Box> box = buildAppDialogCard(card, body);
    EXPECT_EQ(box->get_name(), "testDialog");
    EXPECT_EQ(test::textOf(*test::findByName(*box, "testDialogTitle")), "Title");
    EXPECT_EQ(test::textOf(*test::findByName(*box, "testDialogContent")), "The message.");
    EXPECT_TRUE(body->is_ancestor(*box));
    for (const std::string& text : c.buttons) {
      Gtk::Widget* label = test::findByText(*box, text);
      ASSERT_NE(label, nullptr) << text;
      auto* button = dynamic_cast<Gtk::Button*>(label->get_ancestor(GTK_TYPE_BUTTON));
      ASSERT_NE(button, nullptr) << text;
      // clicked() emits the signal directly, so the box needs no window. The presses are gathered
      // in the order of the expected texts, which ties each text to its own callback; with no
      // buttons both lists stay empty.
      button->clicked();
    }
    EXPECT_EQ(pressed, c.buttons);
  }
}

TEST(Dialogs, AShownDialogsFieldTakesTheFocusAndOneClosedBeforeItsTurnTakesNone) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  test::TestWindow window(300, 200);
  Gtk::Box holder(Gtk::ORIENTATION_VERTICAL);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // An entry ahead of the wanted field shows that the focus goes to the field named in the call
  // and not simply to the first one that can take it.
  auto* before = Gtk::make_managed<Gtk::Entry>();
  auto* field = Gtk::make_managed<Gtk::Entry>();
  first->pack_start(*before, false, false);
  first->pack_start(*field, false, false);
  focusWhenShown(*first, *field);
  holder.pack_start(*first, false, false);
  window.window().add(holder);
  window.showAndFocus();
  test::settle();
  EXPECT_TRUE(field->has_focus());

  // Shown (and so mapped at once) and closed before the loop's next turn.
  auto* closed = Gtk::make_managed<Gtk::Box>();
  auto* closedField = Gtk::make_managed<Gtk::Entry>();
  closed->pack_start(*closedField, false, false);
  focusWhenShown(*closed, *closedField);
  holder.pack_start(*closed, false, false);
  closed->show_all();
  ASSERT_TRUE(closed->get_mapped());
  // The window is already on screen, so the box was mapped at once and its focus request may still
  // be waiting. Deleting it here means that a later turn of the loop must neither touch the dead
  // field nor take the focus from the first one.
  delete closed;
  test::settle();
  EXPECT_TRUE(field->has_focus());
}

TEST_F(PageKitTest, ADialogNotDismissibleStaysOnEscape) {
  for (bool dismissible : {true, false}) {
    Task<std::any> shown = showAppDialog(*navigator, "kitDialog", dismissible, [](RouteContext&) {
      auto card = std::make_unique<Gtk::Button>("In the dialog");
      card->show();
      return card;
    });
    test::settle();
    ASSERT_TRUE(navigator->topIsModal());
    EXPECT_EQ(navigator->topRouteName(), "kitDialog");
    test::pressKey("Escape");
    test::settle();
    EXPECT_EQ(shown.done(), dismissible);
    // The dialog that ignored Escape is still on top and has to be popped by hand. This also shows
    // that its task ends with the route, however the route is closed.
    if (!dismissible) navigator->pop();
    test::settle();
    EXPECT_TRUE(shown.done());
    EXPECT_FALSE(navigator->topIsModal());
  }
}

TEST(ListDropDown, ItsOpenListStaysWithinItsHeightAndAClickedRowIsTheChoice) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  test::TestWindow t(500, 600);
  std::vector<std::string> sizes;
  for (int i = 1; i <= 40; ++i) sizes.push_back("Size " + std::to_string(i));
  std::vector<std::string> chosen;
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.set_margin_top(20);
  // The 200 is the greatest height of the open list. It is checked below together with a lower
  // bound, because a list squeezed to almost nothing would also stay within 200.
  auto* dropDown = Gtk::make_managed<ListDropDown>(
      "Select Size Options", sizes, 200, [&](const std::string& value) { chosen.push_back(value); });
  box.pack_start(*dropDown, false, false);
  t.window().add(box);
  box.show_all();
  t.showAndFocus();
  EXPECT_EQ(test::textOf(*test::findByName(*dropDown, "listDropDownText")), "Select Size Options");
  // The wheel over the closed drop-down changes nothing.
  test::wheel(*dropDown, true, 3);
  EXPECT_TRUE(chosen.empty());
  EXPECT_FALSE(dropDown->list().get_visible());

  test::click(*dropDown);
  ASSERT_TRUE(test::runUntil([&] { return dropDown->list().get_mapped(); }));
  test::settle();
  const int listHeight = dropDown->listScroller().get_allocated_height();
  EXPECT_GT(listHeight, 100);
  EXPECT_LE(listHeight, 200);
  // Forty rows do not fit: the list scrolls to the last.
  auto adjustment = dropDown->listScroller().get_vadjustment();
  // The upper value is the height of all rows and the page size is the part in view. Only when the
  // first is larger is there anything to scroll.
  EXPECT_GT(adjustment->get_upper(), adjustment->get_page_size());
  auto* rows = dynamic_cast<Gtk::ListBox*>(test::findByName(dropDown->list(), "listDropDownRows"));
  ASSERT_NE(rows, nullptr);
  // Rows count from 0 while the texts count from 1, so row 2 is "Size 3". The choice must reach
  // both the callback and the text of the closed drop-down.
  test::click(*rows->get_row_at_index(2));
  test::settle();
  EXPECT_EQ(chosen, std::vector<std::string>{"Size 3"});
  EXPECT_EQ(test::textOf(*test::findByName(*dropDown, "listDropDownText")), "Size 3");
  ASSERT_TRUE(test::runUntil([&] { return !dropDown->list().get_visible(); }));
}

}  // namespace
