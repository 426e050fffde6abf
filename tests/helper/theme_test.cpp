/*
 * Checks how server colours, window sizes and the dark mode turn into what the widgets are drawn
 * with. Colour texts go through setDynamicTheme into ZelmarTheme's static colours, from which the
 * palettes and both style sheets are made; a notifier counts the real changes. That state is
 * shared by the whole process, so the fixture resets it before and after each test. The tests that
 * need GTK skip themselves without a display, while the colour arithmetic runs anywhere.
 */
#include <gtest/gtest.h>

#include "AppConstants/app_sizes.h"
#include "helper/theme_style.h"
#include "support/process_state.h"
#include "support/ui_harness.h"

using namespace till;

namespace {

class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override { test::resetProcessState(); }
  void TearDown() override { test::resetProcessState(); }
};

TEST_F(ThemeTest, ServerColoursSixAndEightDigitsAndMissingSecondary) {
  int before = ZelmarTheme::themeNotifier().value();
  ZelmarTheme::setDynamicTheme(ThemeColors{"#1E88E5", std::nullopt, std::nullopt});
  // Six digits carry no alpha, so FF goes in front. The dark tint takes the same red, green and
  // blue with alpha 204, which is 0xCC.
  EXPECT_EQ(ZelmarTheme::colorPrimary.argb, 0xFF1E88E5u);
  EXPECT_EQ(ZelmarTheme::colorAccent.argb, 0xFF179E1Fu);  // kept
  EXPECT_EQ(ZelmarTheme::colorPrimaryDark.argb, 0xCC1E88E5u);
  EXPECT_EQ(ZelmarTheme::themeNotifier().value(), before + 1);

  ZelmarTheme::setDynamicTheme(ThemeColors{"80FF0000", "#00AA00", std::nullopt});
  EXPECT_EQ(ZelmarTheme::colorPrimary.argb, 0x80FF0000u);
  EXPECT_EQ(ZelmarTheme::colorAccent.argb, 0xFF00AA00u);
  EXPECT_EQ(ZelmarTheme::colorPrimaryDark.argb, 0xCCFF0000u);  // opacity set, not multiplied

  // An unreadable primary keeps what is in force (not the default); the dark tint stays 204.
  // Nothing changed, so nothing is restyled; nor for the same colours sent again.
  ZelmarTheme::setDynamicTheme(ThemeColors{"red", "", std::nullopt});
  EXPECT_EQ(ZelmarTheme::colorPrimary.argb, 0x80FF0000u);
  EXPECT_EQ(ZelmarTheme::colorAccent.argb, 0xFF00AA00u);
  EXPECT_EQ(ZelmarTheme::colorPrimaryDark.alpha(), 204);
  ZelmarTheme::setDynamicTheme(ThemeColors{"80FF0000", "#00AA00", std::nullopt});
  EXPECT_EQ(ZelmarTheme::themeNotifier().value(), before + 2);

  // No theme at all is no change either: the count stays at the two real changes.
  ZelmarTheme::setDynamicTheme(std::nullopt);
  EXPECT_EQ(ZelmarTheme::themeNotifier().value(), before + 2);
}

TEST_F(ThemeTest, FromHexTable) {
  const Color fallback{0xFF123456};
  struct Case {
    std::optional<std::string> text;
    std::uint32_t expected;
  };
  // The fallback is a colour that none of the readable texts spell, so falling back is visible.
  // Six digits get FF as alpha, eight bring their own, and "FFF" is taken as the bare number it
  // spells, without an alpha; a doubled # is dropped.
  const std::vector<Case> cases = {
      {"#1E88E5", 0xFF1E88E5}, {"1e88e5", 0xFF1E88E5}, {"80FF0000", 0x80FF0000},   {"FFF", 0x00000FFF},
      {"red", 0xFF123456},     {"", 0xFF123456},       {std::nullopt, 0xFF123456}, {"##22bb33", 0xFF22BB33},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZelmarTheme::_fromHex(c.text, fallback).argb, c.expected) << c.text.value_or("(none)");
  }
}

TEST_F(ThemeTest, SizesFollowTheHeightAtTheFirstRead) {
  double height = 660;
  // The height is taken at the first read and kept, so an earlier read in this process has to be
  // forgotten before 660 can count.
  AppSizes::resetForTests();
  AppSizes::setViewSource([&] { return std::pair<double, double>{500, height}; });
  EXPECT_DOUBLE_EQ(AppSizes::size().text12(), 11);
  EXPECT_DOUBLE_EQ(AppSizes::size().text14(), 12);
  EXPECT_DOUBLE_EQ(AppSizes::size().text15(), 15);
  EXPECT_DOUBLE_EQ(AppSizes::size().text16(), 18);
  height = 900;  // a resize later changes nothing
  EXPECT_DOUBLE_EQ(AppSizes::size().text16(), 18);
  EXPECT_DOUBLE_EQ(AppSizes::deviceWidth(), 500);
}

TEST_F(ThemeTest, BothStyleSheetsLoadWithoutParseErrors) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  ZelmarTheme::setDynamicTheme(ThemeColors{"#1E88E5", "#00AA00", std::nullopt});
  for (const std::string* css : {&ZelmarTheme::zelmarLightTheme, &ZelmarTheme::zelmarDarkTheme}) {
    auto provider = Gtk::CssProvider::create();
    int errors = 0;
    provider->signal_parsing_error().connect(
        [&](const Glib::RefPtr<const Gtk::CssSection>&, const Glib::Error& e) {
          ++errors;
          ADD_FAILURE() << e.what();
        });
    provider->load_from_data(*css);
    EXPECT_EQ(errors, 0);
  }
  // 0x1E, 0x88 and 0xE5 are 30, 136 and 229, so the light sheet was built from the colour set
  // above, not from the default.
  EXPECT_NE(ZelmarTheme::zelmarLightTheme.find("rgba(30,136,229,1.0)"), std::string::npos);
}

TEST_F(ThemeTest, IsDarkFollowsTheRootClass) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  Gtk::Box root;
  auto* child = Gtk::make_managed<Gtk::Label>("x");
  root.add(*child);
  ThemeStyle style;
  style.apply(root, true);
  EXPECT_TRUE(isDark(*child));
  style.apply(root, false);
  EXPECT_FALSE(isDark(*child));
}

// GTK parses its own theme's style sheet again at every write of the dark preference, so a
// theme applied again in the same mode (the start-up's first one, a colour change) writes none.
TEST_F(ThemeTest, TheToolkitsDarkPreferenceIsWrittenOnlyWhenTheModeChanges) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  auto settings = Gtk::Settings::get_default();
  // Set before the counter is connected, so that this write is not counted and the first step,
  // light, finds nothing to change.
  settings->property_gtk_application_prefer_dark_theme() = false;
  int writes = 0;
  sigc::connection counted =
      settings->property_gtk_application_prefer_dark_theme().signal_changed().connect([&] { ++writes; });
  Gtk::Box root;
  ThemeStyle style;
  // The second number is the total of writes so far: light twice 0, dark 1, dark again still 1,
  // back to light 2.
  const std::pair<bool, int> steps[] = {{false, 0}, {false, 0}, {true, 1}, {true, 1}, {false, 2}};
  for (const auto& [dark, expected] : steps) {
    style.apply(root, dark);
    EXPECT_EQ(writes, expected) << dark;
    EXPECT_EQ(settings->property_gtk_application_prefer_dark_theme().get_value(), dark);
  }
  // The settings object belongs to the toolkit and outlives this test, while the handler refers to
  // the local writes.
  counted.disconnect();
}

TEST_F(ThemeTest, ReadableColoursKeepAReadableColourAndMoveOthersJustEnough) {
  struct Row {
    Color color;
    Color background;
    double ratio;
  };
  const Row rows[] = {
      {Color{0xFF000000}, Color{0xFFFFFFFF}, kTextContrast},  // already reads: kept
      {Color{0xFFFF7043}, Color{0xFFFFFFFF}, kTextContrast},  // the built-in brand on white
      {Color{0xFF2F6F4E}, Color{0xFF1E1E1E}, kTextContrast},  // a dark brand on a dark card
      {Color{0xFF2F6F4E}, AppColors::darkContainerColor, kIconContrast},
      {Color{0x80FF0000}, Color{0xFF000000}, kTextContrast},  // a translucent server colour
      {Color{0xFF9F9F9E}, AppColors::lightContainerColor, kTextContrast},
  };
  for (const Row& row : rows) {
    Color readable = readableOn(row.color, row.background, row.ratio);
    SCOPED_TRACE(row.color.argb);
    EXPECT_EQ(readable.alpha(), 0xFF);
    EXPECT_GE(contrastRatio(readable, row.background), row.ratio);
    // The colour is judged with its alpha set to FF, so a translucent colour that reads when
    // opaque is kept but comes back opaque.
    if (contrastRatio(row.color.withAlpha(0xFF), row.background) >= row.ratio) {
      EXPECT_EQ(readable, row.color.withAlpha(0xFF));
    } else {
      // Only just: one step less would not read.
      EXPECT_LT(contrastRatio(readable, row.background), row.ratio + 1.0);
    }
  }
  // Contrast is (lighter + 0.05) / (darker + 0.05) of the luminances: 1.05 / 0.05 is 21 for black
  // on white, the largest there is.
  EXPECT_NEAR(contrastRatio(Color{0xFF000000}, Color{0xFFFFFFFF}), 21.0, 1e-9);
  // White on this green reaches about 6.0 and stays. White on the orange below reaches only about
  // 2.7 while black gets about 7.7, so the ink turns black.
  EXPECT_EQ(readableInk(Color{0xFFFFFFFF}, Color{0xFF2F6F4E}), Color{0xFFFFFFFF});  // the design's white
  EXPECT_EQ(readableInk(Color{0xFFFFFFFF}, Color{0xFFFF7043}), Color{0xFF000000});
}

TEST_F(ThemeTest, EachPaletteReadsOnAllItsLayers) {
  for (const char* primary : {"#FF7043", "#2F6F4E", "#FFEB3B", "#0D47A1"}) {
    ZelmarTheme::setDynamicTheme(ThemeColors{primary, std::nullopt, std::nullopt});
    for (bool dark : {false, true}) {
      SCOPED_TRACE(std::string(primary) + (dark ? " dark" : " light"));
      ThemePalette p = themePalette(dark);
      // One text colour serves three layers, so it has to pass on the worst of them; icons are
      // held to their own limit.
      for (Color layer : {p.surface, p.card, p.container}) {
        EXPECT_GE(contrastRatio(p.text, layer), kTextContrast);
        EXPECT_GE(contrastRatio(p.mutedText, layer), kTextContrast);
        EXPECT_GE(contrastRatio(p.primaryText, layer), kTextContrast);
        EXPECT_GE(contrastRatio(p.primaryIcon, layer), kIconContrast);
        EXPECT_GE(contrastRatio(p.icon, layer), kIconContrast);
      }
    }
  }
}

}  // namespace
