/*
 * Drives a Navigator over an overlay host in a test window. A push or a modal hands back a task
 * that stays pending while its entry is on the stack and ends with the value given to pop, so the
 * tests read results from tasks and the screen from named widgets. The route table notes in seen
 * which controller a page found, and log gets a line when a controller is closed. Tasks end at
 * once but widgets go on a later loop step, so checks that need them gone first run pending work.
 */
#include "platform/ui/navigator.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/state/bloc.h"
#include "support/ui_fixture.h"

using namespace till;
using namespace till::test;
using namespace std::chrono_literals;

namespace {

// A controller that counts its instances and records when it is closed.
struct Tick {};
class RouteBloc : public Bloc<Tick, int> {
 public:
  explicit RouteBloc(std::string owner, std::vector<std::string>* log)
      : Bloc(0), owner(std::move(owner)), log(log) {}
  void close() {
    // The owner's name tells the two scopes apart: "close own" comes from a page's controller,
    // "close app" would come from the app-wide one.
    log->push_back("close " + owner);
    Bloc::close();
  }
  std::string owner;
  std::vector<std::string>* log;

 protected:
  Task<> handle(Tick) override {
    emit(state() + 1);
    co_return;
  }
};

class NavigatorTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (IsSkipped()) return;
    host = std::make_unique<OverlayHost>(window->window());
    app.provide<RouteBloc>([this] { return std::make_shared<RouteBloc>("app", &log); });
    navigator = std::make_unique<Navigator>(
        *host, app, [this](const RouteSettings& s) { return route(s); }, &navigatorKey());
    window->showAndFocus();
  }
  void TearDown() override {
    // The navigator was built on the host and the host on the window, so they are destroyed in the
    // reverse order. The base TearDown then drops the window and runs the work still pending.
    navigator.reset();
    host.reset();
    UiTest::TearDown();
  }

  // The route table: "/page" shows its argument; "/own" has its own controller; any other
  // name is unknown.
  RoutePage route(const RouteSettings& settings) {
    // The exception leaves the route table during push, which stores it in the returned task
    // rather than letting it reach the caller.
    if (settings.name != "/page" && settings.name != "/own")
      throw std::invalid_argument("Unknown route " + settings.name);
    RoutePage page;
    if (settings.name == "/own") {
      // Provides a second controller of the same type in the page's own scope. A read from this
      // page finds it before the one in app.
      page.providers = [this](ProviderScope& scope) {
        scope.provide<RouteBloc>([this] { return std::make_shared<RouteBloc>("own", &log); });
      };
    }
    page.build = [this](RouteContext& context) -> std::unique_ptr<Gtk::Widget> {
      auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      // The cast needs exactly a std::string and throws for another type. A bare literal would be
      // stored as const char*, hence the std::string("one") in the pushes.
      std::string text = context.settings().arguments.has_value()
                             ? std::any_cast<std::string>(context.settings().arguments)
                             : std::string("none");
      auto* label = Gtk::make_managed<Gtk::Label>(text);
      label->set_name("argument");
      box->pack_start(*label, false, false);
      // One entry for each page built, in the order of the builds.
      seen.push_back(context.read<RouteBloc>().owner);
      box->show_all_children();
      return box;
    };
    return page;
  }

  // Settles first so that the top page is laid out, and searches only that page, so a label on a
  // page below cannot answer. A missing page, a missing label and a hidden label all give
  // "(nothing shown)".
  std::string shownArgument() {
    settle();
    auto* top = navigator->topWidget();
    auto* label = top ? findByName(*top, "argument") : nullptr;
    return label && isShown(*label) ? textOf(*label) : std::string("(nothing shown)");
  }

  // A dialog with a field and an "Okay" button that pops with the field's text.
  PageBuilder dialog() {
    return [](RouteContext& context) -> std::unique_ptr<Gtk::Widget> {
      auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
      box->set_size_request(200, 100);
      auto* field = Gtk::make_managed<Gtk::Entry>();
      field->set_name("dialogField");
      auto* okay = Gtk::make_managed<Gtk::Button>("Okay");
      okay->set_name("okay");
      // The click comes after this builder has returned, so the handler keeps the navigator's
      // address and not the context. The field sits in the same box as the button and lives as
      // long as it does.
      Navigator* nav = &context.navigator();
      okay->signal_clicked().connect([nav, field] { nav->pop(std::string(field->get_text())); });
      box->pack_start(*field, false, false);
      box->pack_start(*okay, false, false);
      box->show_all_children();
      return box;
    };
  }

  // Declared before app, so it is destroyed after it: a controller closed along with the scope
  // still has a log to write to.
  std::vector<std::string> log;
  std::vector<std::string> seen;
  ProviderScope app;
  std::unique_ptr<OverlayHost> host;
  std::unique_ptr<Navigator> navigator;
};

std::string resultText(const Task<std::any>& task) {
  // The result is read only from a finished task. A task that failed throws its exception from
  // result(), and a value that is not a std::string throws from the cast.
  if (!task.done()) return "(pending)";
  std::any value = task.result();
  return value.has_value() ? std::any_cast<std::string>(value) : "(empty)";
}

}  // namespace

TEST_F(NavigatorTest, PushShowsTheNamedPageAndPopEndsItsTaskWithTheResult) {
  EXPECT_EQ(navigatorKey().currentState(), navigator.get());
  auto first = navigator->push("/page", std::string("one"));
  auto second = navigator->push("/page", std::string("two"));
  EXPECT_EQ(navigator->depth(), 2u);
  EXPECT_EQ(navigator->topRouteName(), "/page");
  EXPECT_EQ(shownArgument(), "two");
  EXPECT_TRUE(navigator->canPop());

  EXPECT_TRUE(navigator->pop(std::string("chosen")));
  // No loop turn lies between the pop and this check: the task has ended by the time pop returns.
  EXPECT_EQ(resultText(second), "chosen");
  EXPECT_EQ(shownArgument(), "one");
  // The last page stays.
  EXPECT_FALSE(navigator->pop());
  EXPECT_EQ(navigator->depth(), 1u);
  EXPECT_FALSE(first.done());
}

TEST_F(NavigatorTest, AnUnknownRouteFailsThePushAndChangesNothing) {
  navigator->push("/page", std::string("one"));
  // This push does not throw. Its task is already done on return and holds the exception, which
  // result() throws below.
  auto bad = navigator->push("/nowhere");
  ASSERT_TRUE(bad.done());
  EXPECT_THROW(bad.result(), std::invalid_argument);
  EXPECT_EQ(navigator->depth(), 1u);
  EXPECT_EQ(shownArgument(), "one");
}

TEST_F(NavigatorTest, ReplaceAndPushAndRemoveAllEndTheTasksOfTheEntriesTheyRemove) {
  auto a = navigator->push("/page", std::string("a"));
  auto b = navigator->push("/page", std::string("b"));
  // The second argument goes to the new page, the third to the task of the page it replaces: "c"
  // is shown and b ends with "replaced". Page a stays below, so the depth is still 2.
  auto c = navigator->replace("/page", std::string("c"), std::string("replaced"));
  EXPECT_EQ(resultText(b), "replaced");
  EXPECT_EQ(navigator->depth(), 2u);
  EXPECT_EQ(shownArgument(), "c");

  auto d = navigator->pushAndRemoveAll("/page", std::string("d"));
  // No result was given for the removed pages, so both tasks end with an empty value instead of
  // staying pending.
  EXPECT_EQ(resultText(a), "(empty)");
  EXPECT_EQ(resultText(c), "(empty)");
  EXPECT_EQ(navigator->depth(), 1u);
  EXPECT_EQ(shownArgument(), "d");
  EXPECT_FALSE(d.done());
}

TEST_F(NavigatorTest, ARouteFindsItsOwnControllerFirstAndClosesItWhenItGoes) {
  navigator->push("/page");
  navigator->push("/own");
  navigator->push("/page");
  // The third page lies over "/own" and still finds the app's controller: a page looks in its own
  // scope and then in app, not in the page below it.
  EXPECT_EQ(seen, (std::vector<std::string>{"app", "own", "app"}));
  navigator->pop();
  navigator->pop();
  EXPECT_TRUE(log.empty());  // the page is destroyed on a later step, with its scope
  runPendingWork();
  EXPECT_EQ(log, (std::vector<std::string>{"close own"}));
  navigator->pushAndRemoveAll("/page");
  runPendingWork();
  EXPECT_EQ(log, (std::vector<std::string>{"close own"}));  // the app-wide one is never closed
}

TEST_F(NavigatorTest, ADialogIsALayerOfTheWindowThatReturnsWhatItsButtonPopsWith) {
  navigator->push("/page", std::string("under"));
  // The options are, in order, the kind, whether Escape or a click outside closes it, the name
  // that topRouteName() answers with, and an action for Escape, empty here.
  auto result = navigator->showModal(dialog(), {ModalKind::Dialog, true, "prompt", {}});
  settle();
  EXPECT_TRUE(navigator->topIsModal());
  EXPECT_EQ(navigator->topRouteName(), "prompt");
  auto* field = findByName(window->window(), "dialogField");
  ASSERT_NE(field, nullptr);
  // The dialog took the focus without being asked, and the 42 typed next depends on that.
  EXPECT_TRUE(field->has_focus());
  typeText("42");
  // The button pops from inside its own click handler.
  click(*findByName(window->window(), "okay"));
  EXPECT_EQ(resultText(result), "42");
  EXPECT_FALSE(navigator->topIsModal());
  // The result is there at once, but the button is still inside its click handler when it pops.
  // Its widgets are looked for again only after the later step that destroys them.
  runPendingWork();
  settle();
  EXPECT_EQ(findByName(window->window(), "okay"), nullptr);
  EXPECT_EQ(shownArgument(), "under");
}

TEST_F(NavigatorTest, ADismissibleDialogClosesOnAClickOutsideOrEscapeButNotOnItsCard) {
  navigator->push("/page");
  auto result = navigator->showModal(dialog(), {ModalKind::Dialog, true, "prompt", {}});
  settle();
  auto* card = findByName(window->window(), "modalCard");
  ASSERT_NE(card, nullptr);
  clickAt(*card, 2, 2);  // the card itself, away from its widgets
  EXPECT_FALSE(result.done());
  auto* barrier = findByName(window->window(), "modalBarrier");
  // The point has to miss the card, which asks for at least 200 by 100 in a window of 600 by 400,
  // so it is taken in the barrier's corner.
  clickAt(*barrier, 5, 5);
  // Dismissing is not a failure: the task ends normally with no value, which is how a caller tells
  // it from the button's text.
  EXPECT_EQ(resultText(result), "(empty)");

  auto again = navigator->showModal(dialog(), {ModalKind::Dialog, true, "prompt", {}});
  settle();
  pressKey("Escape");
  EXPECT_EQ(resultText(again), "(empty)");
}

TEST_F(NavigatorTest, AModalDialogThatIsNotDismissibleStaysAndHoldsOffThePage) {
  navigator->push("/page");
  auto result = navigator->showModal(dialog(), {ModalKind::Dialog, false, "resync", {}});
  settle();
  clickAt(*findByName(window->window(), "modalBarrier"), 5, 5);
  pressKey("Escape");
  EXPECT_FALSE(result.done());
  EXPECT_TRUE(navigator->topIsModal());
  // pop() closes it like its own button would.
  navigator->pop(std::string("done"));
  EXPECT_EQ(resultText(result), "done");

  // Its own Escape action runs instead; the dialog decides what it means.
  int escapes = 0;
  auto withEscape = navigator->showModal(dialog(), {ModalKind::Dialog, false, "resync", [&] { ++escapes; }});
  settle();
  pressKey("Escape");
  settle();
  EXPECT_EQ(escapes, 1);
  EXPECT_TRUE(navigator->topIsModal());
  // The Escape action refers to the local escapes, so the dialog is taken off the stack before
  // that variable goes.
  navigator->pop();
}

TEST_F(NavigatorTest, ABottomSheetLiesOnTheBottomEdgeAndANoticeAboveItGetsTheClick) {
  navigator->push("/page");
  auto sheet = navigator->showModal(dialog(), {ModalKind::BottomSheet, true, "sheet", {}});
  settle();
  auto* card = findByName(window->window(), "modalCard");
  ASSERT_NE(card, nullptr);
  auto a = card->get_allocation();
  // The top and the height must add up to the overlay's height: in an overlay 400 high, a sheet of
  // 100 would start at 300.
  EXPECT_EQ(a.get_y() + a.get_height(), host->overlay().get_allocated_height());
  EXPECT_EQ(a.get_width(), host->overlay().get_allocated_width());

  int noticeClicks = 0;
  auto button = std::make_unique<Gtk::Button>("notice");
  button->signal_clicked().connect([&] { ++noticeClicks; });
  LayerOptions options;
  options.z = layer_z::kNotice;
  options.placement = LayerPlacement::Top;
  // The handle owns the layer, and destroying it removes the notice. It is kept to the end of the
  // test and goes before the counter its button adds to.
  auto notice = host->addLayer(std::move(button), options);
  click(notice->widget());
  EXPECT_EQ(noticeClicks, 1);
  EXPECT_FALSE(sheet.done());  // the click did not reach the sheet's barrier
}

TEST_F(NavigatorTest, APagePushedFromADialogCoversItUntilItGoes) {
  navigator->push("/page", std::string("base"));
  auto dialogResult = navigator->showModal(dialog(), {ModalKind::Dialog, true, "prompt", {}});
  navigator->push("/page", std::string("above"));
  settle();
  EXPECT_EQ(shownArgument(), "above");
  // The barrier is still found by name, so the dialog is hidden under the page and not destroyed.
  // That is why the pop can bring it back with its task still pending.
  EXPECT_FALSE(isShown(*findByName(window->window(), "modalBarrier")));
  navigator->pop();
  settle();
  EXPECT_TRUE(isShown(*findByName(window->window(), "modalBarrier")));
  EXPECT_FALSE(dialogResult.done());
}

// Does without the NavigatorTest fixture, whose own navigator would hold the same key.
TEST(NavigatorKeyTest, TheKeyLetsGoOfADestroyedNavigator) {
  if (!initGtk()) GTEST_SKIP() << "no display";
  TestWindow window;
  OverlayHost host(window.window());
  ProviderScope app;
  auto nav = std::make_unique<Navigator>(
      host, app, [](const RouteSettings&) -> RoutePage { throw std::invalid_argument("no routes"); },
      &navigatorKey());
  EXPECT_TRUE(navigatorKey().mounted());
  nav.reset();
  EXPECT_FALSE(navigatorKey().mounted());
  EXPECT_EQ(navigatorKey().currentState(), nullptr);
}

TEST_F(NavigatorTest, ADialogSeesTheControllersOfThePageThatOpenedIt) {
  // The task ends only when the page goes, so awaiting it here would never return; spawn takes it
  // over instead.
  spawn(navigator->push("/own"));
  settle();
  std::string found;
  auto probe = [&found](RouteContext& context) -> std::unique_ptr<Gtk::Widget> {
    // Unlike a page, a dialog reads through the scope of the page it was opened over, so "own" is
    // found although the dialog provides nothing.
    found = context.read<RouteBloc>().owner;
    return std::make_unique<Gtk::Label>("dialog");
  };
  spawn(navigator->showModal(probe));
  settle();
  EXPECT_EQ(found, "own");
  // Over a page without its own, the app-wide one.
  navigator->pop();
  // The pop removed only the dialog and left "/own" on the stack. This push replaces that page, so
  // the next dialog opens over one that adds no controller.
  spawn(navigator->pushAndRemoveAll("/page"));
  settle();
  spawn(navigator->showModal(probe));
  settle();
  EXPECT_EQ(found, "app");
  // The dialog and its opener go together, the dialog first.
  spawn(navigator->pushAndRemoveAll("/page"));
  settle();
  // The one entry left is the new page; the modal and the page under it are both gone.
  EXPECT_EQ(navigator->depth(), 1u);
  EXPECT_FALSE(navigator->topIsModal());
}
