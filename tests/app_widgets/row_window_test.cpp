#include "app_widgets/row_window.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <map>
#include <string>

#include "support/ui_harness.h"

using namespace till;

namespace {

// Labels standing for rows: each says the position it shows; hidden when put away.
struct Rows {
  RowWindow<Gtk::Label> window{4};
  RowWindow<Gtk::Label>::Hooks hooks;
  int made = 0;
  int putAway = 0;

  Rows() {
    hooks.make = [this]() -> Gtk::Label& {
      ++made;
      auto* label = new Gtk::Label();
      label->show();
      return *label;
    };
    hooks.fill = [](Gtk::Label& label, std::size_t i) {
      label.set_text(std::to_string(i));
      label.show();
    };
    hooks.putAway = [this](Gtk::Label& label) {
      ++putAway;
      label.hide();
    };
  }
  ~Rows() { window.clear(); }

  // Each shown label shows its own position.
  void expectShown(std::size_t from, std::size_t to) {
    ASSERT_EQ(window.first(), from);
    ASSERT_EQ(window.size(), to - from);
    for (std::size_t i = from; i < to; ++i) EXPECT_EQ(window.at(i)->get_text(), std::to_string(i));
  }
};

TEST(RowWindow, WidgetsLeavingFromUnseenPlacesStayUntilTheNextShowTakesThem) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  Rows rows;
  rows.window.show(0, 10, false, rows.hooks);
  ASSERT_EQ(rows.made, 10);
  std::map<std::size_t, Gtk::Label*> before;
  for (std::size_t i = 0; i < 10; ++i) before[i] = rows.window.at(i);

  // A new list of four, its view over places 0 to 5: the widgets of 4 and 5 are put away (they
  // would be seen), those of 6 to 9 stay as they are.
  rows.window.show(0, 4, true, rows.hooks, [](std::size_t i) { return i >= 6; });
  rows.expectShown(0, 4);
  EXPECT_EQ(rows.putAway, 2);
  EXPECT_FALSE(before[4]->get_visible());
  EXPECT_FALSE(before[5]->get_visible());
  for (std::size_t i = 6; i < 10; ++i) {
    EXPECT_TRUE(before[i]->get_visible()) << i;
    EXPECT_EQ(before[i]->get_text(), std::to_string(i)) << i;
  }
  EXPECT_EQ(rows.window.alive(), 10u);

  // The rows around come next: the lingering widgets show them first, then the spares.
  rows.window.show(0, 9, false, rows.hooks);
  rows.expectShown(0, 9);
  EXPECT_EQ(rows.made, 10);
  for (std::size_t i = 6; i < 10; ++i) EXPECT_TRUE(before[i]->get_visible()) << i;
  EXPECT_EQ(rows.window.alive(), 10u);

  // Without the question nothing lingers.
  rows.window.show(0, 2, true, rows.hooks);
  rows.expectShown(0, 2);
  EXPECT_EQ(rows.putAway, 2 + 7);
  // Beyond the four spares kept, the widgets are ended.
  EXPECT_EQ(rows.window.alive(), 2u + 4u);
}

TEST(RowWindow, LingeringWidgetsAreGivenUpPutAwayOrEndedWithTheRest) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  Rows rows;
  rows.window.show(0, 6, false, rows.hooks);
  rows.window.show(0, 2, true, rows.hooks, [](std::size_t i) { return i >= 2; });
  ASSERT_EQ(rows.putAway, 0);
  ASSERT_EQ(rows.window.alive(), 6u);

  // A switch of form keeps every widget as a spare. Those the new form's view does not cover
  // (here 4 and 5, shown or lingering) stay as they are until all are put away after its frame.
  rows.window.putAllAway(rows.hooks,
                         [](const Gtk::Label& label) { return std::stoi(label.get_text()) >= 4; });
  EXPECT_EQ(rows.putAway, 4);
  EXPECT_EQ(rows.window.size(), 0u);
  EXPECT_EQ(rows.window.alive(), 6u);
  rows.window.putAllAway(rows.hooks);
  EXPECT_EQ(rows.putAway, 6);
  EXPECT_EQ(rows.window.size(), 0u);
  EXPECT_EQ(rows.window.alive(), 6u);
  rows.window.trimSpares(3);
  EXPECT_EQ(rows.window.alive(), 3u);

  // Spares added ahead are taken before any widget is made.
  rows.window.addSpare(rows.hooks.make());
  rows.made = 0;
  rows.window.show(10, 14, false, rows.hooks);
  rows.expectShown(10, 14);
  EXPECT_EQ(rows.made, 0);

  rows.window.show(10, 11, true, rows.hooks, [](std::size_t) { return true; });
  std::vector<Gtk::Label*> all = rows.window.takeAll();
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(rows.window.alive(), 0u);
  for (Gtk::Label* label : all) delete label;
}

}  // namespace
