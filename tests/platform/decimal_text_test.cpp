/*
 * Checks how numbers become text and text becomes numbers. The writers differ in layout: the
 * shortest text, plain decimals over a wide range, or a fixed count of decimals. The readers take
 * strict decimal text, what a person types with a store's marks, or an amount inside a longer
 * text. Several tests feed one side's output to the other, so a change in a writer can show up as
 * a failure in reading.
 */
#include "platform/decimal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

namespace till {
namespace {

TEST(ShortestText, LaysOutRealsAsTheJsonWriterDoes) {
  // Whole numbers keep a ".0". The exponent form starts between 1e-4 and 1e-5 at the small end and
  // at 1e15 at the large end, and has at least two exponent digits.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2, "2.0"},
      {25.5, "25.5"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {0, "0.0"},
      {-12.25, "-12.25"},
      {0.30000000000000004, "0.30000000000000004"},
      {1e-4, "0.0001"},
      {1e-5, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {123456789012345.0, "123456789012345.0"},
      {1e15, "1e+15"},
      {1.25e100, "1.25e+100"},
      {5e-324, "5e-324"},
      {100000, "100000.0"},
      {123456789012345.6, "123456789012345.6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortestText(c.value), c.text) << c.text;
    // The same text is asked of the JSON library, so the table cannot drift away from what it
    // writes.
    EXPECT_EQ(nlohmann::ordered_json(c.value).dump(), c.text) << "the JSON writer disagrees";
  }
  // Checked apart from the table because the JSON library writes null for these values.
  EXPECT_EQ(shortestText(std::nan("")), "NaN");
  EXPECT_EQ(shortestText(-std::numeric_limits<double>::infinity()), "-Infinity");
}

TEST(ShortestText, IsTheShortestTextThatReadsBack) {
  // The JSON library's own writer is not always the shortest for 16-17 digit values
  // (1.2381497353139132e15 comes out with a last digit 3); ours is, and still reads back.
  EXPECT_EQ(shortestText(1.2381497353139132e15), "1.2381497353139132e+15");
  // A fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // The shift leaves 53 bits, as many as a double's significand holds, so the cast is exact. The
    // exponent runs from -80 to 39, which gives both very small and very large values.
    const double x = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 80);
    const auto back = parseDecimal(shortestText(x));
    ASSERT_TRUE(back.has_value()) << shortestText(x);
    ASSERT_EQ(*back, x) << shortestText(x);
  }
}

TEST(DecimalText, IsFixedFromAMillionthToBelow1e21) {
  // The edges are tested from both sides: 1e-6 is written out but 9.99e-7 is not, and
  // 123456789012345680000 is written out but 1e21 is not. The exponent has no padding here: 1e-7,
  // where shortestText gives 1e-07.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {25, "25.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100000, "100000.0"},
      {1e15, "1000000000000000.0"},
      {123456789012345680000.0, "123456789012345680000.0"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {-0.0, "-0.0"},
      {0, "0.0"},
      {-12.25, "-12.25"},
      {1e-6, "0.000001"},
      {1.5e-6, "0.0000015"},
      {9.99e-7, "9.99e-7"},
      {1e-7, "1e-7"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decimalText(c.value), c.text) << c.text;
    // Reads the expected text back. Negative zero equals zero in this comparison, so its sign is
    // checked only through the text above.
    EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
  }
  EXPECT_EQ(decimalText(std::nan("")), "NaN");
  EXPECT_EQ(decimalText(std::numeric_limits<double>::infinity()), "Infinity");
}

TEST(FixedText, RoundsTheExactValueHalfAwayFromZero) {
  // Rounding goes by the binary value actually stored. 0.25 is stored exactly, a true tie, and
  // goes up to 0.3; 9.995 is stored slightly below the tie and gives 9.99. A carry may add a
  // digit, as 99.96 becomes 100.0, and a negative value rounded to zero keeps its sign.
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.25, 1, "0.3"},
      {-0.25, 1, "-0.3"},
      {0.15, 1, "0.1"},  // 0.15 is just below the tie
      {0.125, 2, "0.13"},
      {2.5, 0, "3"},
      {1234.5, 0, "1235"},
      {60, 1, "60.0"},
      {-10, 1, "-10.0"},
      {-0.04, 1, "-0.0"},
      {9.995, 2, "9.99"},
      {9.9951, 2, "10.00"},
      {99.96, 1, "100.0"},
      {0, 2, "0.00"},
      {1e20, 2, "100000000000000000000.00"},
      {1e21, 2, "1e+21"},
      {5e-324, 3, "0.000"},
      {0.5, 0, "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixedText(c.value, c.decimals), c.text) << c.value;
  EXPECT_EQ(fixedText(std::nan(""), 2), "NaN");
  // A count of decimals out of range is an error of the caller and throws, unlike a value that is
  // not a number, which gets a text.
  EXPECT_THROW(fixedText(1, 21), std::invalid_argument);
  EXPECT_THROW(fixedText(1, -1), std::invalid_argument);
}

TEST(ParseDecimal, ChecksTheGrammarFirst) {
  // White space around the number is dropped, the no-break space, the ideographic space and the
  // byte order mark included. At least one digit is needed before any exponent, and one after the
  // "e". Too small a value becomes zero, while too large a one gives no value.
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"10", 10},
      {" 12.5\n", 12.5},
      {"+3", 3},
      {"-0.5", -0.5},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"2.5E-1", 0.25},
      {"\u00a0 7 \u3000", 7},
      {"\ufeff8", 8},
      {"1e-400", 0.0},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"inf", std::nullopt},
      {"Infinity", std::nullopt},
      {"nan", std::nullopt},
      {"NaN", std::nullopt},
      {"0x1A", std::nullopt},
      {"1,5", std::nullopt},
      {"1 000", std::nullopt},
      {"12abc", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"--1", std::nullopt},
      {"1e400", std::nullopt},
      {"null", std::nullopt},
      {"١٢", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << '"' << c.text << '"';
  // Negative zero compares equal to zero, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(*parseDecimal("-1e-400")));
  EXPECT_TRUE(std::signbit(*parseDecimal("-0")));
}

TEST(ParseDecimal, IgnoresTheProcessLocale) {
  // GTK sets the locale from the environment; a comma locale must not change anything.
  const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
  EXPECT_EQ(parseDecimal("2.5"), 2.5);
  EXPECT_EQ(parseDecimal("2,5"), std::nullopt);
  EXPECT_EQ(shortestText(2.5), "2.5");
  EXPECT_EQ(fixedText(2.5, 2), "2.50");
  // The locale belongs to the whole process, so it is put back before the skip below, which leaves
  // the test.
  std::setlocale(LC_ALL, "C");
  if (!set) GTEST_SKIP() << "de_DE.UTF-8 is not installed; checked under C only";
}

TEST(TypedNumber, TakesAnyOfTheStoresMarksOnceAndReadsItAsThePoint) {
  struct Case {
    const char* typed;
    const char* marks;
    // A limit of -1 means any number of decimals: "0,333" is kept whole.
    int decimals;
    const char* kept;
    std::optional<double> value;  // of the kept text
  };
  // The kept text ends before the first character that does not fit. "1,2,3" stops at the second
  // mark and gives "1,2"; "1.234,5" with 2 decimals stops after "1.23" and never reaches the
  // comma. With 0 decimals the mark itself still stays, as in "12.", and a text that starts with a
  // letter or a minus keeps nothing.
  const Case cases[] = {
      {"900,50", ",.", 2, "900,50", 900.5}, {"900.50", ",.", 2, "900.50", 900.5},  // the keypad's point
      {"1,5", ",.", -1, "1,5", 1.5},        {"0,333", ",.", -1, "0,333", 0.333},
      {"1,2,3", ",.", -1, "1,2", 1.2},      {"1.234,5", ",.", 2, "1.23", 1.23},
      {"900,50", ".", 2, "900", 900},       {"12.345", ".", 2, "12.34", 12.34},
      {"12,", ",.", 2, "12,", 12},          {",5", ",.", 2, ",5", 0.5},
      {"12.5", ".", 0, "12.", 12},          {"a12", ",.", 2, "", std::nullopt},
      {",", ",.", 2, ",", std::nullopt},    {"-3", ",.", 2, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " with " + c.marks);
    const std::string kept = leadingTypedNumber(c.typed, c.marks, c.decimals);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(parseTypedNumber(kept, c.marks), c.value);
  }
  EXPECT_EQ(withDecimalPoint("900,50", ",."), "900.50");
  // The reader does not cut off a tail by itself, so typed text goes through leadingTypedNumber
  // first.
  EXPECT_EQ(parseTypedNumber("1,5x", ",."), std::nullopt);
}

TEST(FirstLocalNumber, ReadsAStoresWritingOfAnAmount) {
  // In the first case the group mark "." is dropped and the decimal mark "," read as the point, so
  // 1.369,36 becomes 1369.36. With no group mark and "." as the decimal one, "1.000" is 1 and not
  // 1000.
  const struct {
    const char* text;
    const char* decimal;
    const char* group;
    std::optional<double> value;
  } cases[] = {
      {"1.369,36\u00a0\u20ac", ",", ".", 1369.36},
      {"$1,369.36", ".", ",", 1369.36},
      {"1 369,36 kr", ",", " ", 1369.36},
      {"-5,00 \u20ac", ",", ".", -5},
      {"12,5.", ",", ".", 12.5},
      {"\u20ac 3", ",", ".", 3},
      {"no amount", ",", ".", std::nullopt},
      {"1.000", ".", "", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(firstLocalNumber(c.text, c.decimal, c.group), c.value) << c.text;
}

TEST(TrimWhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trimWhiteSpace(" \t a b \r\n"), "a b");
  EXPECT_EQ(trimWhiteSpace("\u2003x\u00a0"), "x");
  EXPECT_EQ(trimWhiteSpace("\u200bx"), "\u200bx");  // zero-width space is not white space
  EXPECT_EQ(trimWhiteSpace("é"), "é");
  EXPECT_EQ(trimWhiteSpace("   "), "");
  // The result is the length in bytes of the white space at that position: U+2028 takes 3 in
  // UTF-8. At the end of the text it is 0.
  EXPECT_EQ(whiteSpaceAt("a\u2028", 1), 3u);
  EXPECT_EQ(whiteSpaceAt("a", 1), 0u);
}

}  // namespace
}  // namespace till
