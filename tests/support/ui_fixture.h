#pragma once
// Widget tests under a display: a window and the fake clock (UiTest, with a page holding a
// button and an entry and counters of what reached it), and the root navigator over one page
// in that window, where notices and dialogs can show (RootPageTest).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/async/loop.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_host.h"
#include "support/clock_fixture.h"
#include "support/ui_harness.h"

namespace till::test {

class UiTest : public FakeClockTest {
 protected:
  void SetUp() override {
    if (!initGtk()) GTEST_SKIP() << "no display";
    FakeClockTest::SetUp();
    window = std::make_unique<TestWindow>(600, 400);
  }
  void TearDown() override {
    window.reset();
    FakeClockTest::TearDown();
  }
  // The page: a button at the top left and an entry below it.
  Gtk::Box& makePage() {
    page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    pageButton = Gtk::make_managed<Gtk::Button>("Page button");
    pageButton->set_name("pageButton");
    pageButton->signal_clicked().connect([this] { ++pageClicks; });
    pageEntry = Gtk::make_managed<Gtk::Entry>();
    pageEntry->set_name("pageEntry");
    pageEntry->signal_activate().connect([this] { ++pageActivations; });
    page->pack_start(*pageButton, false, false);
    page->pack_start(*pageEntry, false, false);
    return *page;
  }

  std::unique_ptr<TestWindow> window;
  Gtk::Box* page = nullptr;
  Gtk::Button* pageButton = nullptr;
  Gtk::Entry* pageEntry = nullptr;
  int pageClicks = 0;
  int pageActivations = 0;
};

// The window shown and focused, the root navigator on the route "/page" built by rootPage().
class RootPageTest : public UiTest {
 protected:
  virtual std::unique_ptr<Gtk::Widget> rootPage() = 0;

  void SetUp() override {
    UiTest::SetUp();
    if (IsSkipped()) return;
    host = std::make_unique<OverlayHost>(window->window());
    navigator = std::make_unique<Navigator>(
        *host, scope,
        [this](const RouteSettings&) {
          return RoutePage{{}, [this](RouteContext&) { return rootPage(); }};
        },
        &navigatorKey());
    spawn(navigator->push("/page"));
    window->showAndFocus();
    settle();
  }
  void TearDown() override {
    if (!window) return;
    fake->advance(std::chrono::milliseconds(5000));  // the notices go
    navigator.reset();
    host.reset();
    UiTest::TearDown();
  }

  std::unique_ptr<OverlayHost> host;
  ProviderScope scope;
  std::unique_ptr<Navigator> navigator;
};

}  // namespace till::test
