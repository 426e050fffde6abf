#pragma once
// The one reader of a catalogue or cart price text (a product's price and special price, a
// variation's var_price, a cart line's unit price). The store's display texts (the price
// markup of orders) are not prices in this sense and keep their markup reader.
//
// A price is a plain decimal: digits with at most one "." ("12", "12.5", ".5", "12."), no sign,
// exponent, blanks or separators, at most 15 significant digits (so it reads back exactly and
// is finite). "1,50", "-5.00", "1e309", "NaN", "0x10" and "123456789012345678" are no price.

#include <optional>
#include <string_view>

#include "Models/json_value.h"

namespace till {

inline constexpr int kMaxPriceDigits = 15;

std::optional<double> readPriceText(std::string_view text);
// A text by its content; a JSON number by its text form ("1.5"); anything else is no price.
std::optional<double> readPrice(const JsonValue& value);

}  // namespace till
