// The font loader: the bundle's two files reach Pango by family at weight 500; a missing file
// is said once on the console and leaves its family unset.

#include "platform/ui/app_fonts.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <filesystem>
#include <vector>

#include "support/console_capture.h"
#include "support/test_env.h"

using namespace till;
using namespace till::test;

namespace {

// The family Pango's default font map gives for the request ("Family 500").
std::string matchedFamily(std::string_view family) {
  // The default map belongs to Pango and is not released here, unlike the context, font and
  // descriptions.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* wanted = pango_font_description_new();
  pango_font_description_set_family(wanted, std::string(family).c_str());
  pango_font_description_set_weight(wanted, static_cast<PangoWeight>(kAppFontWeight));
  pango_font_description_set_size(wanted, 12 * PANGO_SCALE);
  std::string matched;
  // Pango may answer with a substitute font for an unknown family, so the name of the font it
  // loaded is compared rather than mere success. No font at all leaves the result empty.
  if (PangoFont* font = pango_font_map_load_font(map, context, wanted)) {
    PangoFontDescription* got = pango_font_describe(font);
    // The name is owned by got, so it is copied into matched before got is freed.
    matched = pango_font_description_get_family(got);
    // The suffix makes a right family at a wrong weight fail the callers' comparison.
    if (pango_font_description_get_weight(got) != kAppFontWeight) matched += " (other weight)";
    pango_font_description_free(got);
    g_object_unref(font);
  }
  pango_font_description_free(wanted);
  g_object_unref(context);
  return matched;
}

TEST(AppFonts, TheBundleFilesAreFoundByFamilyAndAMissingOneIsSaidOnce) {
  const std::string fonts = fixture("../../.deps/fonts");
  if (!std::filesystem::exists(fonts)) GTEST_SKIP() << "the invoice fonts are missing: run scripts/setup";
  test::ConsoleCapture console;

  TempDir assets;
  // copy_file does not create directories, so the bundle's folder is made first.
  std::filesystem::create_directories(assets.file("lib/fonts/Montserrat/static"));
  std::filesystem::copy_file(fonts + "/Montserrat/static/Montserrat-Medium.ttf",
                             assets.file(std::string(kMontserratFontAsset)));
  // Only Montserrat is there: the Arabic face is said missing, Montserrat is loaded.
  const AppFonts& first = loadAppFonts(assets.path());
  EXPECT_EQ(first.montserrat, std::string(kMontserratFontFamily));
  EXPECT_FALSE(first.arabic);
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_NE(console.lines()[0].find("NotoSansArabic-Medium.ttf could not be read"), std::string::npos)
      << console.lines()[0];
  EXPECT_EQ(matchedFamily(kMontserratFontFamily), "Montserrat");

  std::filesystem::create_directories(assets.file("lib/fonts/NotosansArabic/static"));
  std::filesystem::copy_file(fonts + "/NotosansArabic/static/NotoSansArabic-Medium.ttf",
                             assets.file(std::string(kArabicFontAsset)));
  // Drops the line about the Arabic face, so the check below sees only what the second load
  // prints.
  console.clear();
  // Loading the same folder again picks up the file added since and keeps Montserrat set.
  const AppFonts& second = loadAppFonts(assets.path());
  EXPECT_EQ(second.arabic, std::string(kArabicFontFamily));
  EXPECT_EQ(second.montserrat, std::string(kMontserratFontFamily));
  EXPECT_TRUE(console.lines().empty());
  EXPECT_EQ(matchedFamily(kArabicFontFamily), "Noto Sans Arabic");
  // appFonts() now reflects the second load, where the Arabic family is set.
  EXPECT_EQ(appFonts().arabic, second.arabic);
}

}  // namespace
