/*
 * Pins down how prices, discounts, times and status colours are read and written, mostly through
 * tables of an input and its expected text. Numbers go out through a CurrencyFormat; store markup
 * comes in by stripping tags, decoding entities and reading digits by that format's separators.
 * Most tests pass the format in directly. The last two use the process-wide format source and the
 * shared settings store instead, so they have to put that state back before they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppConfiguration/app_configuration.h"
#include "Models/price_text/price_text.h"
#include "helper/discount_text.h"
#include "helper/extensions.h"
#include "platform/async/loop.h"
#include "platform/decimal_text.h"
#include "platform/html_text.h"
#include "platform/kvstore/kv_store.h"
#include "support/console_capture.h"
#include "support/sale_inputs.h"
#include "support/test_env.h"

using namespace till;

namespace {

// Written as UTF-8 bytes, so the value does not depend on how the compiler reads the source file.
const std::string kRupee = "\xE2\x82\xB9";  // ₹
const std::string kEuro = "\xE2\x82\xAC";   // €

// What the settings store answers when nothing is stored.
CurrencyFormat defaults() {
  // Decimals and separators are not set here; the cases below show 2 decimals, a comma between
  // thousands and a point.
  CurrencyFormat f;
  f.symbol = "&#8377;";
  f.pattern = "%s%v";
  return f;
}

// All five parts are optional strings, so two swapped arguments still compile. The order is
// symbol, pattern, decimals, thousands separator, decimal separator.
CurrencyFormat with(std::optional<std::string> symbol, std::optional<std::string> pattern,
                    std::optional<std::string> decimals, std::optional<std::string> thousand = std::nullopt,
                    std::optional<std::string> decimal = std::nullopt) {
  return CurrencyFormat{symbol, pattern, decimals, thousand, decimal};
}

// The symbol has its own inner span and the amount follows it, so a reader can take the two apart
// by class.
std::string span(const std::string& symbol, const std::string& amount) {
  return "<span class=\"woocommerce-Price-amount amount\"><bdi><span "
         "class=\"corvane-Price-currencySymbol\">" +
         symbol + "</span>" + amount + "</bdi></span>";
}

TEST(FormatPrice, NumbersInTheStoredFormat) {
  struct Case {
    double value;
    CurrencyFormat format;
    std::string expected;
  };
  const CurrencyFormat euro = with("&euro;", "%v&nbsp;%s", "2", ".", ",");
  // Rounding comes before grouping: 999.999 becomes 1000.00 and then 1,000.00. A minus stays with
  // the number, after the symbol. A decimals setting that is no number, like "two", falls back to
  // 2 just as one out of range does. Without a symbol only the amount is written.
  const std::vector<Case> cases = {
      {1234.5, defaults(), kRupee + "1,234.50"},
      {0, defaults(), kRupee + "0.00"},
      {-1234.5, defaults(), kRupee + "-1,234.50"},
      {999.999, defaults(), kRupee + "1,000.00"},
      {1000000, defaults(), kRupee + "1,000,000.00"},
      {0.125, defaults(), kRupee + "0.13"},   // ties away from zero
      {-0.001, defaults(), kRupee + "0.00"},  // no sign on a zero amount
      {123, defaults(), kRupee + "123.00"},
      {1234567.891, euro, "1.234.567,89 " + kEuro},
      {1234.4, with("&#8377;", "%s%v", "0"), kRupee + "1,234"},
      {2.5, with("&#8377;", "%s%v", "0"), kRupee + "3"},
      {12.3456, with("&#8377;", "%s%v", "3"), kRupee + "12.346"},
      {1234.5, with("&#8377;", "%v", "2"), kRupee + "1,234.50"},  // no %s: symbol then amount
      {1234.5, with(std::nullopt, std::nullopt, std::nullopt), "1,234.50"},
      {1234.5, with("$", "%s%v", "two"), "$1,234.50"},
      {1234.5, with("$", "%s%v", "21"), "$1,234.50"},  // outside 0..20: the default 2
      {1234.5, with("$", "%s %v %s", "1"), "$ 1,234.5 $"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(formatPrice(c.value, c.format), c.expected);
  }
}

// The one reader of catalogue and cart prices, and what the card and the cart show and count.
TEST(PriceText, OnlyPlainDecimalsWithinFifteenDigitsArePrices) {
  struct Case {
    std::string text;
    std::optional<double> value;
    std::string shown;  // formatPriceValue with the defaults
  };
  // Fifteen significant digits is what a double keeps faithfully, so a sixteenth makes the text no
  // price instead of a slightly wrong one. Signs, exponents, spaces and commas are refused too, so
  // "1,50" shows N/A and is not guessed to be 1.5 or 150.
  const std::vector<Case> cases = {
      {"9.50", 9.5, kRupee + "9.50"},
      {"12", 12, kRupee + "12.00"},
      {".5", 0.5, kRupee + "0.50"},
      {"12.", 12, kRupee + "12.00"},
      {"0", 0, kRupee + "0.00"},
      {"123456789012345", 123456789012345.0, kRupee + "123,456,789,012,345.00"},
      {"0.000000000000001", 1e-15, kRupee + "0.00"},
      {"1.500000000000000000", 1.5, kRupee + "1.50"},  // trailing zeros carry no digits
      {"1,50", std::nullopt, "N/A"},
      {"-5.00", std::nullopt, "N/A"},
      {"1e309", std::nullopt, "N/A"},
      {"1e-400", std::nullopt, "N/A"},
      {"NaN", std::nullopt, "N/A"},
      {"Infinity", std::nullopt, "N/A"},
      {"0x10", std::nullopt, "N/A"},
      {"123456789012345678", std::nullopt, "N/A"},
      {"1234567890123456", std::nullopt, "N/A"},
      {" 9.50", std::nullopt, "N/A"},
      {"1.2.3", std::nullopt, "N/A"},
      {"", std::nullopt, "N/A"},
      {".", std::nullopt, "N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readPriceText(c.text), c.value);
    EXPECT_EQ(formatPriceValue(JsonValue(c.text), defaults()), c.shown);
    // A cart line priced so counts what the card shows: nothing for no price.
    CartModel line = test::cartLine(std::nullopt, JsonValue(c.text), 2);
    // The line holds two units: "9.50" counts 19, and a text shown as N/A counts 0.
    EXPECT_EQ(line.totalItemPrice(), c.value ? *c.value * 2 : 0);
  }
  // JSON numbers follow the same rule: negative values, a missing value and a boolean are no
  // price.
  EXPECT_EQ(readPrice(JsonValue(nlohmann::ordered_json(2.5))), 2.5);
  EXPECT_EQ(readPrice(JsonValue(nlohmann::ordered_json(-2.5))), std::nullopt);
  EXPECT_EQ(readPrice(JsonValue()), std::nullopt);
  EXPECT_EQ(readPrice(JsonValue(nlohmann::ordered_json(true))), std::nullopt);
}

// The till's own amounts keep their value in every store format and are written in the
// store's way: machine digits such as 3 x 1.10 are never read back as thousands.
TEST(AmountWithSymbol, TheTillsOwnAmountsInEveryStoreFormat) {
  // The three formats differ in separators and in the symbol's place. A point means decimals in
  // the first and thousands in the second, where 3.3000000000000003 must still come out as 3,30.
  const CurrencyFormat dot = with("&#36;", "%s%v", "2", ",", ".");
  const CurrencyFormat comma = with("&euro;", "%v&nbsp;%s", "2", ".", ",");
  const CurrencyFormat after = with("kr", "%v %s", "2", " ", ",");
  const double threeTimes = 3 * 1.10;  // 3.3000000000000003
  const double weighed = 0.5 * 10.10;  // 5.05
  const double split = 10.10 + 20.20;  // 30.299999999999997
  struct Case {
    double value;
    // Points at the formats above, which have to outlive the table.
    const CurrencyFormat* format;
    std::string symbol;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {threeTimes, &dot, "$", "$3.30"},
      {weighed, &dot, "$", "$5.05"},
      {split, &dot, "$", "$30.30"},
      {threeTimes, &comma, kEuro, "3,30 " + kEuro},  // in the store's writing
      {weighed, &comma, kEuro, "5,05 " + kEuro},
      {split, &comma, kEuro, "30,30 " + kEuro},
      {1234.5, &comma, kEuro, "1.234,50 " + kEuro},
      {1234.5, &dot, "$", "$1,234.50"},
      {split, &after, "kr", "30,30 kr"},
      {1234567.5, &after, "kr", "1 234 567,50 kr"},
      {-0.001, &dot, "$", "$0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The symbol is passed already decoded, as "$" and not as the entity held in the format.
    EXPECT_EQ(amountWithSymbol(c.value, c.symbol, *c.format), c.expected);
    // What the markup reader made of the same digits in that store: the fault mended.
    EXPECT_EQ(extractPriceAndCurrency(fixedText(c.value, 2) + " " + c.symbol, *c.format), c.expected);
  }
}

// The store's discount amount of an order reads as a deduction wherever it is shown.
TEST(AsDeduction, AnAmountAboveZeroGetsItsMinus) {
  // Only the markup decides whether a minus is added, and only the second argument is shown. Zero,
  // empty and negative amounts leave the text alone. The last case uses the Unicode minus sign;
  // its literal is split because a hex escape would otherwise take the following 3 as one more
  // digit.
  const std::pair<const char*, const char*> cases[] = {
      {"<span>&#36;</span>5.00", "- $5.00"},
      {"&euro;2,50", "- $5.00"},  // the shown text is given; the markup only says it is above 0
      {"0.00", "$5.00"},
      {"", "$5.00"},
      {"&#8377;-1,000", "$5.00"},  // already a deduction
      {"\xE2\x88\x92\xE2\x82\xAC"
       "3",
       "$5.00"},
  };
  for (const auto& [markup, expected] : cases) {
    SCOPED_TRACE(markup);
    EXPECT_EQ(asDeduction(markup, "$5.00"), expected);
  }
}

TEST(FormatPrice, TextsAreReadThroughTheirMarkup) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A text that is not one whole number counts as 0 here, so "1.2.3" shows 0.00, where the
  // catalogue price reader shows N/A.
  const std::vector<Case> cases = {
      {span("&#8377;", "1,234.50"), kRupee + "1,234.50"},
      {"abc", kRupee + "0.00"},
      {"", kRupee + "0.00"},
      {"250", kRupee + "250.00"},
      {"-12.5", kRupee + "-12.50"},
      {"1.2.3", kRupee + "0.00"},
      {"<b>99.9</b>&nbsp;", kRupee + "99.90"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The explicit view selects the text form of formatPrice, not the one for numbers.
    EXPECT_EQ(formatPrice(std::string_view(c.text), defaults()), c.expected);
  }
}

TEST(ExtractPriceAndCurrency, AmountAndSymbolInThePattern) {
  struct Case {
    std::optional<std::string> markup;
    CurrencyFormat format;
    std::string expected;
  };
  // A symbol found in the text wins over the format's own: "12.50 USD" stays USD in a rupee store.
  // Without digits the result is empty, even when the pattern has no place for a symbol. The
  // separators decide what "1.234" means: decimals in a point store, one thousand two hundred
  // thirty-four where the point groups thousands.
  const std::vector<Case> cases = {
      {span("&#8377;", "1,234.50"), defaults(), kRupee + "1,234.50"},  // grouped as the store writes it
      {span("&amp;#8377;", "99"), defaults(), kRupee + "99.00"},       // doubly escaped entity
      {"<span class=\"corvane-Price-currencySymbol\">&#8377;</span>1234.50", defaults(), kRupee + "1,234.50"},
      {"<span class=\"corvane-Price-currencySymbol\">&#8377;</span>100000", defaults(),
       kRupee + "100,000.00"},
      {"12.50 USD", defaults(), "USD12.50"},
      {"USD 12.50", defaults(), "USD12.50"},
      {"", defaults(), ""},
      {std::nullopt, defaults(), ""},
      {"no digits here", defaults(), ""},
      {"12.50&nbsp;EUR", with("$", "%v&nbsp;%s", "2"), "12.50 EUR"},
      {"12.50 USD", with("$", "%v", "2"), "12.50 USD"},  // no %s: amount, space, symbol
      {"no digits", with("$", "%v", "2"), ""},
      {"1.234,56 " + kEuro, with("&euro;", "%v %s", "2", ".", ","), "1.234,56 " + kEuro},
      {"1 234,50 " + kEuro, with("&euro;", "%v %s", "2", " ", ","), "1 234,50 " + kEuro},
      {"1.234.567,89 " + kEuro, with("&euro;", "%v %s", "2", ".", ","), "1.234.567,89 " + kEuro},
      {"1.234 KWD", with("KWD", "%v %s", "3"), "1.234 KWD"},  // a point store: decimals
      {"1.234 " + kEuro, with("&euro;", "%v %s", "0", ".", ","), "1.234 " + kEuro},
      {"1,234,567.5", defaults(), "1,234,567.50"},
      {"-5.5 $", defaults(), "$-5.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup.value_or("(none)"));
    // The view borrows the case's string, which lives through the call. A missing markup stays
    // distinct from an empty one, though both give an empty result.
    EXPECT_EQ(extractPriceAndCurrency(c.markup ? std::optional<std::string_view>(*c.markup) : std::nullopt,
                                      c.format),
              c.expected);
  }
}

TEST(ExtractPriceAndCurrency, SymbolFromASpanTheClassLookupMisses) {
  // Class names are matched exactly by the element lookup; the raw tag search ignores case.
  std::string shouted = "<SPAN CLASS=\"x CORVANE-PRICE-CURRENCYSYMBOL\">\n&#36; </span>5";
  // Shows first that the class lookup finds nothing, so the "$" below can only come from the raw
  // tag search. The default format's symbol is the rupee sign, which rules that source out too.
  EXPECT_FALSE(html::textWithClass(shouted, kCurrencySymbolClass).classText);
  EXPECT_EQ(extractPriceAndCurrency(std::string_view(shouted), defaults()), "$5.00");
}

TEST(ExtractPriceFromHtml, FirstNumberOfTheText) {
  struct Case {
    std::string html;
    std::string expected;
  };
  // The result is plain digits with a point, neither rounded nor padded. A comma joins only groups
  // of exactly three digits, so "1,2345" and "12,50" stop at the comma. The Unicode minus comes
  // out as an ordinary hyphen, and a space between minus and number drops the sign.
  const std::vector<Case> cases = {
      {"<span>" + kRupee + "250.00</span>", "250.00"},
      {kRupee + "1,234.50", "1234.50"},  // comma groups taken whole
      {"1,234,567.89 total", "1234567.89"},
      {"1,2345", "1"},
      {"12,50", "12"},
      {"abc12", ""},  // digits inside a word do not start a number
      {"abc 12.", "12"},
      {"no number", ""},
      {"", ""},
      {"<p>Total: <b>7</b></p>", "7"},
      // A minus before the number or before its symbol is kept, unless it ends a word.
      {"-" + kRupee + "1,234.50", "-1234.50"},
      {kRupee + "-1,234.50", "-1234.50"},
      {"\u22125", "-5"},
      {"<span>-&#36;</span>3.5", "-3.5"},
      {"abc-5", "5"},
      {"12-5", "12"},
      {"- 5", "5"},
      {"x -7", "-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(extractPriceFromHtml(c.html), c.expected);
  }
}

TEST(ExtractPlainText, BodyTextOfTheMarkup) {
  EXPECT_EQ(extractPlainText("&#8377;"), kRupee);
  EXPECT_EQ(extractPlainText("<b>Tax</b> &amp; fees"), "Tax & fees");
  EXPECT_EQ(extractPlainText(""), "");
  // A title belongs to the head, so the body text is empty; rootText reads the whole document and
  // does find it.
  EXPECT_EQ(extractPlainText("<title>only a title</title>"), "");
  EXPECT_EQ(html::rootText("<title>only a title</title>"), "only a title");
}

TEST(HtmlText, UnescapeKeepsTagsAndUnknownReferences) {
  EXPECT_EQ(html::unescapeEntities("&#8377;&#x20AC;&euro;&amp;"), kRupee + kEuro + kEuro + "&");
  // Stays exactly as written: an unknown name, a bare ampersand, half of a surrogate pair and code
  // point 0 have no character to turn into.
  EXPECT_EQ(html::unescapeEntities("<b>&nosuch; & &#xD800; &#0;</b>"), "<b>&nosuch; & &#xD800; &#0;</b>");
  EXPECT_EQ(html::unescapeEntities("Rs&period"), "Rs&period");
}

TEST(HtmlText, UnescapeKnowsTheNamesOfHtml5) {
  // Checked against Python's html.unescape; "&period;" and "&NotEqualTilde;" are HTML5 only,
  // the last one two code points.
  EXPECT_EQ(html::unescapeEntities("&pound;&period;&NotEqualTilde;&AElig;"), "\u00A3.\u2242\u0338\u00C6");
  // Names are case-sensitive and need their semicolon.
  EXPECT_EQ(html::unescapeEntities("&Pound; &pound"), "&Pound; &pound");
}

TEST(ToDouble, CommasAreDroppedFirst) {
  // Commas go whatever the store's separators are, so this suits only texts with a decimal point.
  EXPECT_DOUBLE_EQ(toDouble("1,234.50"), 1234.5);
  EXPECT_DOUBLE_EQ(toDouble("-3"), -3);
  // What remains must be a number as a whole; the space is not skipped, and bad text throws
  // instead of giving 0.
  EXPECT_THROW(toDouble("1 234,50"), std::invalid_argument);
  EXPECT_THROW(toDouble(""), std::invalid_argument);
}

TEST(RemainingAmount, TotalLessWhatWasTendered) {
  using Details = std::map<std::string, std::string>;
  struct Case {
    Details details;
    double expected;
  };
  // More tendered than due gives a negative rest: 100 less 60 less 50 is -10. The result has to be
  // rounded, since 0.3 - 0.1 - 0.2 in doubles leaves about -2.8e-17 and 10.10 - 10.00 falls a
  // little short of 0.1.
  const std::vector<Case> cases = {
      {{{"Total", "100.00"}, {"Pay By Cash", "60.00"}, {"Pay By Other", "50.00"}}, -10.0},
      {{{"Total", "0.00"}, {"Pay By Cash", "0.00"}, {"Pay By Other", "0.00"}}, 0},
      {{{"Total", "10.10"}, {"Pay By Cash", "10.00"}, {"Pay By Other", "0.00"}}, 0.1},
      {{{"Total", "0.3"}, {"Pay By Cash", "0.1"}, {"Pay By Other", "0.2"}}, 0},
      {{{"Total", "25.00"}, {"Pay By Cash", "abc"}}, 25},  // not a number, or absent: 0
  };
  for (const auto& c : cases) {
    double rest = remainingAmount(c.details);
    EXPECT_DOUBLE_EQ(rest, c.expected);
    // Negative zero compares equal to 0, so the check above would let it pass, yet it can print
    // with a minus sign.
    EXPECT_FALSE(std::signbit(rest) && rest == 0) << "negative zero";
  }
}

TEST(FormatTime, TwentyFourHourToTwelveHour) {
  EXPECT_EQ(formatTime("14:05:09"), "2:05:09 PM");
  // Hour 0 is 12 AM and hour 12 stays 12 PM; other hours lose their leading zero.
  EXPECT_EQ(formatTime("00:30:00"), "12:30:00 AM");
  EXPECT_EQ(formatTime("12:00:00"), "12:00:00 PM");
  EXPECT_EQ(formatTime("09:59:59"), "9:59:59 AM");
  // Two digits for each part, colons between them and values in range are all required, so
  // "1:05:09" is refused although it could be understood.
  for (const char* bad : {"25:00:00", "14:05", "1:05:09", "14-05-09", "14:60:00", ""}) {
    EXPECT_THROW(formatTime(bad), std::invalid_argument) << bad;
  }
}

TEST(StatusColor, ByStatusInAnyLetterCase) {
  struct Case {
    const char* status;
    std::uint32_t argb;
  };
  // The top byte is the alpha. "pending" has the orange of "on-hold" at 0xB3, about 70 percent
  // opaque. Unknown and empty statuses fall back to opaque black, the colour "failed" also has.
  const std::vector<Case> cases = {
      {"Completed", 0xFF4CAF50}, {"PROCESSING", 0xFF4CAF50}, {"on-hold", 0xFFFF9800},
      {"cancelled", 0xFFF44336}, {"refunded", 0xFF673AB7},   {"failed", 0xFF000000},
      {"pending", 0xB3FF9800},   {"trash", 0xFF000000},      {"", 0xFF000000},
  };
  for (const auto& c : cases) EXPECT_EQ(getStatusColor(c.status).argb, c.argb) << c.status;
}

TEST(StoredFormat, HelpersReadTheSourceAtEveryCall) {
  CurrencyFormat current = with("&#36;", "%s%v", "2");
  // The source captures the local by reference, so the changes below take effect without setting
  // it again.
  setCurrencyFormatSource([&] { return current; });
  EXPECT_EQ(formatPrice(5.0), "$5.00");
  EXPECT_EQ(appCurrency(), "$");
  current.symbol = "&pound;";
  EXPECT_EQ(formatPrice(5.0),
            "\xC2\xA3"
            "5.00");
  // No symbol at all reads as an empty text, not as the built-in default.
  current.symbol.reset();
  EXPECT_EQ(appCurrency(), "");
  // Must come before the test ends: the source outlives this function, while the variable it
  // refers to does not.
  setCurrencyFormatSource({});
}

// Without a source of their own, the helpers read the settings store's currency part.
TEST(StoredFormat, ComesFromTheSettingsStore) {
  test::DocumentsSandbox sandbox;
  test::ConsoleCapture console;
  // Shared by the whole process, which is why the test erases what it wrote at the end.
  KvStore& store = KvStore::shared();
  // Each open is awaited, so the containers are ready before they are read.
  test::await(store.open("customerStorage"));
  test::await(store.open("configurationStorage"));
  KvContainer& session = store.container("customerStorage");

  EXPECT_EQ(formatPrice(1234.5), kRupee + "1,234.50") << "nothing stored: the built-in default";
  // The part is stored as JSON text, with the number of decimals as a string too. The next
  // formatPrice call already uses it: 1234.5 becomes 1.234,5 with the euro sign behind.
  session.write(
      "currencyData",
      R"({"currency_format_symbol":"&euro;","currency_format":"%v %s","currency_format_num_decimals":"1",)"
      R"("currency_format_decimal_sep":",","currency_format_thousand_sep":"."})");
  EXPECT_EQ(formatPrice(1234.5), "1.234,5 " + kEuro);
  EXPECT_EQ(appCurrency(), kEuro);
  EXPECT_TRUE(console.lines().empty());

  // A stored value that cannot be read: prices still show, in the built-in format; one line.
  session.write("currencyData", "not json");
  EXPECT_EQ(formatPrice(5.0), kRupee + "5.00");
  // A second read of the same bad value adds no second console line, so a screen full of prices
  // would not flood the log.
  EXPECT_EQ(formatPrice(6.0), kRupee + "6.00");
  EXPECT_EQ(console.lines().size(), 1u);
  EXPECT_EQ(session.read("currencyData"), "not json") << "left as it is";

  session.erase();
  // Finishes writes still waiting while the sandbox folder exists; the sandbox is destroyed when
  // this scope ends.
  store.flushPending();
}

}  // namespace
