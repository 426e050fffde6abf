/*
 * Orders, hashes and prints box keys, branching on whether the variant holds the integer or the
 * text.
 */
#include "quarn/src/binary/quarn_key.h"

#include <functional>

#include "quarn/src/util/utf8.h"

namespace till {

// An integer against a text is settled by kind alone: 7 against "7" gives -1, and the other way
// round 1.
int defaultKeyComparator(const QuarnKey& a, const QuarnKey& b) {
  if (const auto* ia = std::get_if<int64_t>(&a)) {
    if (const auto* ib = std::get_if<int64_t>(&b)) return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
    return -1;
  }
  if (const auto* sb = std::get_if<std::string>(&b)) return utf8::compareUtf16(std::get<std::string>(a), *sb);
  return 1;
}

std::size_t QuarnKeyHash::ofInt(int64_t key) { return std::hash<int64_t>{}(key); }

std::size_t QuarnKeyHash::ofText(std::string_view key) {
  return std::hash<std::string_view>{}(key) ^ 0x9E3779B97F4A7C15ULL;
}

// Goes through ofInt and ofText, so a hash made from a key's parts matches the one made here.
std::size_t QuarnKeyHash::operator()(const QuarnKey& key) const {
  if (const auto* i = std::get_if<int64_t>(&key)) return ofInt(*i);
  return ofText(std::get<std::string>(key));
}

std::string describeKey(const QuarnKey& key) {
  if (const auto* i = std::get_if<int64_t>(&key)) return std::to_string(*i);
  return "\"" + std::get<std::string>(key) + "\"";
}

}  // namespace till
