/*
 * Keeps keys unique in insertion-ordered maps, brings big integers into one canonical text, and
 * hashes and prints values. removeDuplicateKeys uses hashValue to narrow the candidates and == to
 * decide, so values that compare equal must hash equal. hashValue and describeValue visit the
 * value's storage and call themselves for the elements of a generic list, so their stack use grows
 * with nesting depth.
 */
#include "quarn/src/binary/quarn_value.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <stdexcept>
#include <unordered_map>

namespace till {

QuarnMap::QuarnMap(std::initializer_list<Entry> entries) {
  for (const auto& e : entries) set(e.first, e.second);
}

// Scans the entries from the front, so building a map of n distinct keys this way takes on the
// order of n * n comparisons. Int 1 and double 1.0 are different keys, since == needs the same
// kind.
void QuarnMap::set(QuarnValue key, QuarnValue value) {
  for (auto& e : entries_) {
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

// The pointer goes into the entry vector: a later set() that appends can move the entries and
// leave it dangling.
const QuarnValue* QuarnMap::find(const QuarnValue& key) const {
  for (const auto& e : entries_) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

void QuarnMap::removeDuplicateKeys() {
  if (entries_.size() < 2) return;
  // A key met twice keeps its first position and takes the later value.
  std::unordered_multimap<std::size_t, std::size_t> seen;
  // seen leads from a key's hash to its index in kept, and different keys may share a hash. With
  // a:1, b:2, a:3 the third entry finds index 0, and kept ends as a:3, b:2.
  std::vector<Entry> kept;
  kept.reserve(entries_.size());
  for (auto& e : entries_) {
    std::size_t h = hashValue(e.first);
    auto [lo, hi] = seen.equal_range(h);
    auto it = std::find_if(lo, hi, [&](const auto& p) { return kept[p.second].first == e.first; });
    if (it != hi) {
      kept[it->second].second = std::move(e.second);
    } else {
      // Recorded before the push, while kept.size() is still the index the entry is about to get.
      seen.emplace(h, kept.size());
      kept.push_back(std::move(e));
    }
  }
  entries_ = std::move(kept);
}

// Order counts: {a:1, b:2} and {b:2, a:1} are unequal.
bool operator==(const QuarnMap& a, const QuarnMap& b) { return a.entries_ == b.entries_; }

// Equal numbers end up as equal text, which lets the defaulted == compare them: "-007" becomes
// "-7" and "-000" becomes "0". A lone "-" or a leading "+" is refused.
QuarnBigInt::QuarnBigInt(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw std::invalid_argument("FormatException: Could not parse BigInt: " + std::string(text));
  }
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    decimal_ = "0";
    return;
  }
  decimal_ = (negative ? "-" : "") + std::string(digits.substr(first));
}

const char* kindName(QuarnValue::Kind kind) {
  using K = QuarnValue::Kind;
  switch (kind) {
    case K::Null:
      return "Null";
    case K::Int:
      return "int";
    case K::Double:
      return "double";
    case K::Bool:
      return "bool";
    case K::String:
      return "String";
    case K::Bytes:
      return "Uint8List";
    case K::IntList:
      return "List<int>";
    case K::DoubleList:
      return "List<double>";
    case K::BoolList:
      return "List<bool>";
    case K::StringList:
      return "List<String>";
    case K::List:
      return "List<dynamic>";
    case K::Map:
      return "Map<dynamic, dynamic>";
    case K::ObjectList:
      return "QuarnList";
    case K::DateTime:
      return "DateTime";
    case K::DateTimeWithoutTZ:
      return "DateTimeWithoutTZ";
    case K::BigInt:
      return "BigInt";
  }
  return "unknown";
}

std::size_t hashValue(const QuarnValue& value) {
  std::size_t h = static_cast<std::size_t>(value.kind()) * 0x9E3779B97F4A7C15ULL;
  auto mix = [&h](std::size_t x) { h ^= x + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2); };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, bool> ||
                      std::is_same_v<T, std::string>) {
          mix(std::hash<T>{}(v));
        } else if constexpr (std::is_same_v<T, double>) {
          mix(v == 0.0 ? 0 : std::hash<double>{}(v));  // 0.0 == -0.0
        } else if constexpr (std::is_same_v<T, QuarnValue::List>) {
          for (const auto& e : v) mix(hashValue(e));
        } else if constexpr (std::is_same_v<T, QuarnMap>) {
          // The size alone keeps the hash consistent with ==; maps of equal size collide and are
          // told apart by ==.
          mix(v.size());
        } else if constexpr (std::is_same_v<T, QuarnBigInt>) {
          mix(std::hash<std::string>{}(v.decimal()));
        } else if constexpr (std::is_same_v<T, QuarnListImpl>) {
          mix(std::hash<std::string>{}(v.boxName));
        } else if constexpr (std::is_same_v<T, QuarnDateTime> || std::is_same_v<T, DateTimeWithoutTZ>) {
          // isUtc stays out: two times that differ only there collide, and == separates them.
          mix(std::hash<int64_t>{}(v.time.time_since_epoch().count()));
        } else if constexpr (!std::is_same_v<T, std::monostate>) {
          // Bytes and typed lists count by length only, so among many such keys of one kind and
          // length removeDuplicateKeys falls back to comparing them one by one.
          mix(v.size());
        }
      },
      value.storage());
  return h;
}

std::string describeValue(const QuarnValue& value) {
  std::string out;
  // to_chars gives the shortest text that reads back as the same number, at most 24 characters for
  // a double, so 32 hold it. Double 1.0 prints as 1, like the int.
  auto number = [](auto n) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out = "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out = v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double>) {
          out = number(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out = "\"" + v + "\"";
        } else if constexpr (std::is_same_v<T, QuarnValue::List>) {
          out = "[";
          for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + describeValue(v[i]);
          out += "]";
        } else if constexpr (std::is_same_v<T, QuarnMap>) {
          out = "{";
          bool first = true;
          for (const auto& [k, x] : v.entries()) {
            out += (first ? "" : ", ") + describeValue(k) + ": " + describeValue(x);
            first = false;
          }
          out += "}";
        } else if constexpr (std::is_same_v<T, QuarnBigInt>) {
          out = v.decimal() + "n";
        } else if constexpr (std::is_same_v<T, QuarnListImpl>) {
          out = "QuarnList(" + v.boxName + ", " + number(v.keys.size()) + " keys)";
        } else if constexpr (std::is_same_v<T, QuarnDateTime> || std::is_same_v<T, DateTimeWithoutTZ>) {
          out = std::string(kindName(value.kind())) + "(" + number(v.time.time_since_epoch().count()) + "us)";
        } else {
          // Only the length is shown: three bytes give Uint8List[3].
          out = std::string(kindName(value.kind())) + "[" + number(v.size()) + "]";
        }
      },
      value.storage());
  return out;
}

}  // namespace till
