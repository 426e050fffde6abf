// The byte search gives what std::string_view::find gives, wherever the match lies.

#include "platform/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace till;

namespace {

TEST(FindBytes, AgreesWithFindInEdgeCases) {
  struct Case {
    std::string text, needle;
    std::size_t from;
  } cases[] = {
      {"", "", 0},
      {"abc", "", 3},
      {"abc", "", 4},
      {"abc", "abcd", 0},
      {"abc", "c", 0},
      {"abc", "abc", 0},
      {"abc", "abc", 1},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "ab", 0},  // the match is the last two bytes
      {"xxxxxxxxxxxxxxxxab", "ab", 0},                  // right past one 16-byte block
      {"xxxxxxxxxxxxxxxa"
       "bxxxxxxxxxxxxxxxx",
       "ab", 0},                                              // across two blocks
      {"ab" + std::string(40, 'x') + "ab", "ab", 1},          // a later one, from past the first
      {std::string("a\0b\0c", 5), std::string("\0c", 2), 0},  // NUL is a byte like another
      {"\xC3\xA9t\xC3\xA9 caf\xC3\xA9", "caf\xC3\xA9", 0},    // UTF-8
      {"fresh coffee 12", "fresh coffee 12", 0},
      {"ab", "b", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" \"" << c.needle << "\" " << c.from);
    EXPECT_EQ(findBytes(c.text, c.needle, c.from), std::string_view(c.text).find(c.needle, c.from));
  }
}

TEST(FindBytes, AgreesWithFindOnRandomTexts) {
  // A small alphabet makes partial matches (first and last byte alike) frequent.
  std::mt19937 random(7);
  auto text = [&](std::size_t size) {
    std::string t;
    for (std::size_t i = 0; i < size; ++i) t += static_cast<char>('a' + random() % 3);
    return t;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string hay = text(random() % 90);
    const std::string needle = text(1 + random() % 6);
    const std::size_t from = hay.empty() ? 0 : random() % (hay.size() + 2);
    ASSERT_EQ(findBytes(hay, needle, from), std::string_view(hay).find(needle, from))
        << hay << " / " << needle << " / " << from;
  }
}

}  // namespace
