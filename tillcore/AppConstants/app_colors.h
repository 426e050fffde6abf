#pragma once
// Colours as 32-bit ARGB values, the fixed colour table and the strict reader of fixed colour
// texts. Six hexadecimal digits mean fully opaque.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace till {

struct Color {
  std::uint32_t argb = 0xFF000000;

  constexpr std::uint8_t alpha() const { return static_cast<std::uint8_t>(argb >> 24); }
  constexpr std::uint8_t red() const { return static_cast<std::uint8_t>(argb >> 16); }
  constexpr std::uint8_t green() const { return static_cast<std::uint8_t>(argb >> 8); }
  constexpr std::uint8_t blue() const { return static_cast<std::uint8_t>(argb); }
  constexpr Color withAlpha(std::uint8_t a) const {
    return Color{(argb & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24)};
  }
  // Opacity 0..1 becomes alpha round(255 × opacity): 0.8 gives 204.
  constexpr Color withOpacity(double opacity) const {
    double clamped = opacity < 0 ? 0 : (opacity > 1 ? 1 : opacity);
    return withAlpha(static_cast<std::uint8_t>(255.0 * clamped + 0.5));
  }
  constexpr bool operator==(const Color&) const = default;
};

// A hexadecimal integer as the run time reads it: white space around it ignored, an optional
// sign, base-16 digits of either case, at most 64 bits. Nothing for anything else.
constexpr std::optional<std::int64_t> parseHexInteger(std::string_view text) {
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    if (value > (UINT64_MAX >> 4)) return std::nullopt;
    value = (value << 4) | d;
  }
  if (value > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
  return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

// The colour of the low 32 bits of a number: alpha, red, green, blue.
constexpr Color colorFromBits(std::int64_t bits) {
  return Color{static_cast<std::uint32_t>(static_cast<std::uint64_t>(bits) & 0xFFFFFFFFu)};
}

struct HexColor {
  // Strict: for the fixed colour texts of this program ("22bb33", "#22bb33", "80FF0000").
  // Throws std::invalid_argument for a text that is no hexadecimal number.
  static Color fromHex(std::string_view text) {
    std::string digits;
    if (text.size() == 6 || text.size() == 7) digits = "ff";
    std::string rest(text);
    if (auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash, 1);
    digits += rest;
    std::optional<std::int64_t> value = parseHexInteger(digits);
    if (!value) throw std::invalid_argument("Invalid radix-16 number: " + digits);
    return colorFromBits(*value);
  }
};

// The named colours; several names share one value.
struct AppColors {
  static constexpr Color success{0xFF22BB33};
  static constexpr Color error{0xFFBB2124};
  static constexpr Color warning{0xFFF0AD4E};
  static constexpr Color colorGreen{0xFF09AA29};
  static constexpr Color colorRed{0xFFF83015};
  static constexpr Color colorBlack{0xFF000000};
  static constexpr Color textGreyColor{0xFF9E9E9E};
  static constexpr Color labelTextColor{0xFF9F9F9E};
  static constexpr Color labelDarkTextColor{0xFFDBDBE6};
  static constexpr Color titleLightMediumColor{0xFF71717A};
  static constexpr Color titleDarkMediumColor{0xFF86868D};
  static constexpr Color lightNavigationTheme{0xFF3F3F46};
  static constexpr Color darkNavigationTheme{0xFFBABABF};
  static constexpr Color categoryColor{0xFFF6F6F6};
  static constexpr Color iconBackgroundLight{0xFFF6F6F6};
  static constexpr Color lightContainerColor{0xFFF6F6F6};
  static constexpr Color darkContainerColor{0xFF2A2C38};
  static constexpr Color iconBackgroundDark{0xFF2A2C38};
  // The brand colour as it was at the first call; later theme changes do not reach it.
  // Defined with the theme (helper/ZelmarTheme.cpp).
  static Color visibilityIconColor();
};

}  // namespace till
