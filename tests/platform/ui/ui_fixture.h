#pragma once
// A window holding an overlay host over one page with a button and an entry, a fake clock,
// and counters of what reached the page.

#include <gtest/gtest.h>

#include <memory>

#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/ui/overlay_host.h"
#include "support/ui_harness.h"

namespace till::test {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!initGtk()) GTEST_SKIP() << "no display";
    fake = std::make_shared<FakeClock>();
    setClock(fake);
    window = std::make_unique<TestWindow>(600, 400);
  }
  void TearDown() override {
    window.reset();
    runPendingWork();
    setClock(nullptr);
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

  std::shared_ptr<FakeClock> fake;
  std::unique_ptr<TestWindow> window;
  Gtk::Box* page = nullptr;
  Gtk::Button* pageButton = nullptr;
  Gtk::Entry* pageEntry = nullptr;
  int pageClicks = 0;
  int pageActivations = 0;
};

}  // namespace till::test
