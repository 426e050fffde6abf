#pragma once
// A box key: an integer or a text. The data file holds integers 0 to 4294967295 and texts of
// at most 255 UTF-8 bytes; the write path refuses anything else.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace till {

using QuarnKey = std::variant<int64_t, std::string>;

// Key order: every integer before every text; integers by value; texts by UTF-16 code units.
int defaultKeyComparator(const QuarnKey& a, const QuarnKey& b);

struct QuarnKeyLess {
  bool operator()(const QuarnKey& a, const QuarnKey& b) const { return defaultKeyComparator(a, b) < 0; }
};

struct QuarnKeyHash {
  std::size_t operator()(const QuarnKey& key) const;
  // The same hashes from a key's parts (a load hashes keys still in the file's bytes).
  static std::size_t ofInt(int64_t key);
  static std::size_t ofText(std::string_view key);
};

// The key as text for messages: 7 or "abc".
std::string describeKey(const QuarnKey& key);

}  // namespace till
