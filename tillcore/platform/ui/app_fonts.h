#pragma once
// The application's own font files (the invoice amounts' Noto Sans Arabic Medium and the
// order details' Montserrat Medium), added to fontconfig's current configuration so that
// Pango finds them by family like any installed font. Both are Medium cuts: ask for them at
// weight 500 and never bold, or a system bold face of the same family would be picked.

#include <optional>
#include <string>
#include <string_view>

namespace till {

inline constexpr std::string_view kArabicFontAsset =
    "lib/fonts/NotosansArabic/static/NotoSansArabic-Medium.ttf";
inline constexpr std::string_view kMontserratFontAsset = "lib/fonts/Montserrat/static/Montserrat-Medium.ttf";
inline constexpr std::string_view kArabicFontFamily = "Noto Sans Arabic";
inline constexpr std::string_view kMontserratFontFamily = "Montserrat";
inline constexpr int kAppFontWeight = 500;

// The families of the files the last load added; none for a file that could not be added.
struct AppFonts {
  std::optional<std::string> arabic;
  std::optional<std::string> montserrat;
};

// Adds both files under the assets folder and tells Pango's default font map, which GTK has
// used by then. A file that cannot be added gives one console line; the texts that ask for
// its family then get fontconfig's nearest match. Adding a file again does nothing more.
const AppFonts& loadAppFonts(const std::string& assetsPath);

// What the last load gave (nothing before the first).
const AppFonts& appFonts();

}  // namespace till
