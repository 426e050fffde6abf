/*
 * Feeds texts with control characters to consoleLine and compares the captured lines with their
 * escaped forms.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_capture.h"

namespace till {
namespace {

TEST(ConsoleLine, WritesControlCharactersEscapedSoATextFromOutsideStaysOneHarmlessLine) {
  test::ConsoleCapture console;
  struct Case {
    std::string given;
    std::string written;
  };
  const Case cases[] = {
      {"Printer \x1b]0;owned\x07\x1b[2J", "Printer \\x1b]0;owned\\x07\\x1b[2J"},
      {"two\nlines\r\tand\x7f", "two\\x0alines\\x0d\\x09and\\x7f"},
      {std::string("nul\0in", 6), "nul\\x00in"},
      {"C1 \xc2\x9b"
       "31m and \xc2\x85",
       "C1 \\u009b31m and \\u0085"},
      {"kept: caf\xc3\xa9 \xc2\xa0 \xe2\x82\xb9 \\x1b", "kept: caf\xc3\xa9 \xc2\xa0 \xe2\x82\xb9 \\x1b"},
      {"cut \xc2", "cut \xc2"},
  };
  for (const Case& k : cases) consoleLine(k.given);
  const std::vector<std::string>& lines = console.lines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].written) << i;
}

}  // namespace
}  // namespace till
