#include "platform/ui/app_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <set>

#include "platform/console.h"

namespace till {
namespace {

AppFonts& loaded() {
  static auto* fonts = new AppFonts();
  return *fonts;
}

// The files fontconfig already holds: it keeps an added file for the whole run.
std::set<std::string>& added() {
  static auto* files = new std::set<std::string>();
  return *files;
}

// The family when the file is (or already was) in the configuration.
std::optional<std::string> addFont(const std::string& assetsPath, std::string_view asset,
                                   std::string_view family, bool& changed) {
  const std::string file = assetsPath + "/" + std::string(asset);
  if (added().count(file)) return std::string(family);
  int faces = 0;
  // The query reads the file, so a missing or damaged one is told apart from a refused add.
  FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &faces);
  if (pattern == nullptr) {
    consoleLine("The font " + file + " could not be read; its texts use the default font");
    return std::nullopt;
  }
  FcPatternDestroy(pattern);
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str()))) {
    consoleLine("The font " + file + " could not be added; its texts use the default font");
    return std::nullopt;
  }
  added().insert(file);
  changed = true;
  return std::string(family);
}

}  // namespace

const AppFonts& loadAppFonts(const std::string& assetsPath) {
  bool changed = false;
  AppFonts fonts;
  fonts.arabic = addFont(assetsPath, kArabicFontAsset, kArabicFontFamily, changed);
  fonts.montserrat = addFont(assetsPath, kMontserratFontAsset, kMontserratFontFamily, changed);
  if (changed) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  }
  loaded() = fonts;
  return loaded();
}

const AppFonts& appFonts() { return loaded(); }

}  // namespace till
