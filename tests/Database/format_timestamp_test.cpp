/*
 * Checks the text that formatTimestamp makes of a millisecond count, and formatDate with several
 * patterns. A whole number within the date range becomes its day in the local zone; other text
 * becomes today, read from the clock. Both zone and clock are therefore fixed, by a ZoneGuard in
 * each test and a FakeClock in the fixture.
 */
#include "Database/format_timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "platform/async/clock.h"
#include "platform/date_format.h"
#include "support/zone_guard.h"

using namespace till;

namespace {

using till::test::ZoneGuard;

class FormatTimestampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = std::make_shared<FakeClock>(1'765'000'000'000);  // 2025-12-06T05:46:40Z
    setClock(fake);
  }
  void TearDown() override { setClock(nullptr); }
  // Kept beside the installed clock so that a test can move the time while it runs.
  std::shared_ptr<FakeClock> fake;
};

struct Case {
  const char* text;
  const char* expected;
};

TEST_F(FormatTimestampTest, WholeNumbersAreMillisecondsInUtc) {
  ZoneGuard utc("UTC");
  const Case cases[] = {
      {"0", "Thu Jan 1, 1970"},
      {"1797206400000", "Mon Dec 14, 2026"},  // day without a leading zero, weekday and month abbreviated
      {"1797292799999", "Mon Dec 14, 2026"},  // the day's last millisecond
      {"1797292800000", "Tue Dec 15, 2026"},
      {"-1", "Wed Dec 31, 1969"},
      {" 42 ", "Thu Jan 1, 1970"},
      {"+86400000", "Fri Jan 2, 1970"},
      {"8640000000000000", "Sat Sep 13, 275760"},  // the last representable instant
      {"-12219292800001", "Thu Oct 14, 1582"},     // no switch to the Julian calendar
  };
  for (const Case& c : cases) EXPECT_EQ(formatTimestamp(c.text), c.expected) << c.text;
}

// Instant 0 is still 19:00 on December 31 in New York, and the last millisecond of December 14 in
// UTC is already 08:59 on the 15th in Tokyo.
TEST_F(FormatTimestampTest, TheLocalZoneDecidesTheDay) {
  {
    ZoneGuard ny("America/New_York");
    EXPECT_EQ(formatTimestamp("0"), "Wed Dec 31, 1969");
    EXPECT_EQ(formatTimestamp("1797206400000"), "Sun Dec 13, 2026");
  }
  ZoneGuard tokyo("Asia/Tokyo");
  EXPECT_EQ(formatTimestamp("1797292799999"), "Tue Dec 15, 2026");
}

// Not a number, or a number beyond the date range or beyond 64 bits: today, never an error.
TEST_F(FormatTimestampTest, OtherTextsAndNumbersOutOfRangeGiveTodayFromTheClock) {
  ZoneGuard utc("UTC");
  EXPECT_EQ(formatTimestamp("-8640000000000000"), "Tue Apr 20, 271822");  // the first instant (a year BC)
  for (const char* text : {"", "abc", "12.5", "1e3", "0x10", "12 34", "-", "١٢", "8640000000000001",
                           "-8640000000000001", "99999999999999999999", "-99999999999999999999999"}) {
    EXPECT_EQ(formatTimestamp(text), "Sat Dec 6, 2025") << text;
  }
  // Moving the clock shows that the fallback asks for the time at each call and keeps no earlier
  // day.
  fake->setNow(1797206400000);
  EXPECT_EQ(formatTimestamp("today"), "Mon Dec 14, 2026");
  EXPECT_EQ(formatTimestamp("8640000000000001"), "Mon Dec 14, 2026");
}

TEST(DateFormat, ThePatternsOfTheScreensInUsEnglish) {
  ZoneGuard utc("UTC");
  const std::int64_t ms = 1'765'000'000'000;  // 2025-12-06T05:46:40Z
  EXPECT_EQ(formatDate(ms, "MMM d yyyy"), "Dec 6 2025");
  EXPECT_EQ(formatDate(ms, "E MMM dd, yyyy"), "Sat Dec 06, 2025");
  EXPECT_EQ(formatDate(ms, "HH:mm:ss"), "05:46:40");
  EXPECT_EQ(formatDate(ms, "h:mm:ss a"), "5:46:40 AM");
  // Twelve hours on it is 17:46:40, which "h" writes as 5, so only the "a" tells the two times
  // apart.
  EXPECT_EQ(formatDate(ms + 12 * 3600 * 1000, "h:mm:ss a"), "5:46:40 PM");
}

}  // namespace
