#pragma once
// The system's number texts, in one place. Never use locale-aware calls for numbers: GTK sets
// the process locale, and a German desktop would turn "2.5" into "2,5".
//
// - shortestText: the shortest text that reads back as the same double, laid out the way the
//   JSON writer lays out reals (a whole number keeps ".0"; exponent form below 1e-4 and from
//   1e16 on, as in 1e-05 and 1e+16).
// - decimalText: the same shortest digits in the system's own number texts (amounts in order
//   inputs, the payment breakdown, totals on screen): fixed for 1e-6 <= |x| < 1e21, so
//   100000 is "100000.0", and exponent form outside (1e-7, 1e+21); a whole number keeps ".0".
// - fixedText: a fixed number of decimals, rounding the exact binary value half away from zero
//   (0.125 gives "0.13"; -0.04 with one decimal gives "-0.0").
// - parseDecimal: a strict reader of decimal texts: the grammar is checked first, so no "inf",
//   no "nan", no hex, no thousands separators, no locale.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace till {

// "2.0", "25.5", "0.1", "1e-05", "1e+16", "-0.0"; "NaN", "Infinity" and "-Infinity" for the
// values that have no decimal form.
std::string shortestText(double value);

// "25.0", "0.30000000000000004", "100000.0", "0.000001", "1e-7", "1e+21", "-0.0"; "NaN",
// "Infinity", "-Infinity" as shortestText.
std::string decimalText(double value);

// decimals must be 0..20 (std::invalid_argument otherwise). No point when decimals is 0
// ("3" for 2.5). Magnitudes of 1e21 and above give shortestText; NaN and the infinities give
// "NaN", "Infinity", "-Infinity".
std::string fixedText(double value, int decimals);

// Reads [+-]?(digits[.digits?]|.digits)([eE][+-]?digits)? after trimming white space. A text
// outside the grammar, or one too large for a double, gives nothing; a value too small for a
// double gives a signed zero.
std::optional<double> parseDecimal(std::string_view text);

// A plain decimal as a person types it or a catalogue writes a price: digits with at most one
// point ("12", "12.5", ".5", "12."), nothing else (no sign, exponent, blanks or separators).
// The value, or nothing.
std::optional<double> parsePlainDecimal(std::string_view text);

// A number as a person types it where the decimal mark may be one of several characters (a
// "," store takes "," and the numeric keypad's "."). marks: the accepted decimal marks, one
// byte each; empty: whole numbers only.
//
// leadingTypedNumber: the longest leading part made of digits, at most one mark, then at most
// maxDecimals digits (any number when maxDecimals is negative): "900,50x" gives "900,50" with
// ",." and 2, "1,2,3" gives "1,2"; with 0 the mark stays and no digit after it ("12,5" gives
// "12,"), so digits typed after a mark never join the whole part.
std::string leadingTypedNumber(std::string_view text, std::string_view marks, int maxDecimals);
// The text with its mark written as "." ("900,50" gives "900.50"); other characters stay.
std::string withDecimalPoint(std::string_view text, std::string_view marks);
// The value of a typed number (digits with at most one mark, "12," and ",5" included), or
// nothing.
std::optional<double> parseTypedNumber(std::string_view text, std::string_view marks);

// The first number in a text written in a store's way (a price's text content, "1.369,36 €"):
// digits, each group separator between digits dropped, one decimal separator followed by a
// digit read as the point; a "-" right before the digits makes it negative. Nothing when the
// text holds no digit. Separators are texts (empty: none).
std::optional<double> firstLocalNumber(std::string_view text, std::string_view decimalSep,
                                       std::string_view groupSep);

// White space as the system trims it: the Unicode White_Space characters and the byte-order
// mark, in UTF-8. Gives the byte length of the white-space character at pos, 0 when there is
// none (or pos is at the end).
std::size_t whiteSpaceAt(std::string_view text, std::size_t pos);

// The text without leading and trailing white space (see whiteSpaceAt).
std::string_view trimWhiteSpace(std::string_view text);

}  // namespace till
