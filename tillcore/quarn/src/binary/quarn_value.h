#pragma once
// QuarnValue: every value the box files can hold, one alternative per stored kind, so the
// kind a value was read as is the kind it is written back as (a list of integers stays id 6,
// a generic list id 10).
//
// The application's façade needs only null, bool, int, double, text, List and QuarnMap:
//   QuarnValue(nullptr), QuarnValue("json text"), QuarnValue(QuarnValue::List{QuarnMap{{"a", 1}}})
// The other kinds exist so that any conforming box file reads back and writes back unchanged.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quarn/src/binary/quarn_key.h"

namespace till {

class QuarnValue;

// A map with keys and values of any kind, in insertion order. set() on a present key keeps
// its position and replaces the value.
class QuarnMap {
 public:
  using Entry = std::pair<QuarnValue, QuarnValue>;
  QuarnMap() = default;
  QuarnMap(std::initializer_list<Entry> entries);

  void set(QuarnValue key, QuarnValue value);
  // The value under key, or nullptr.
  const QuarnValue* find(const QuarnValue& key) const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // Appends without the duplicate check; the reader uses it and then dedupes once.
  std::vector<Entry>& rawEntries() { return entries_; }
  void removeDuplicateKeys();

  friend bool operator==(const QuarnMap& a, const QuarnMap& b);

 private:
  std::vector<Entry> entries_;
};

// Milliseconds since the epoch with finer parts, and where it is shown (id 18).
struct QuarnDateTime {
  std::chrono::sys_time<std::chrono::microseconds> time;
  bool isUtc = true;
  friend bool operator==(const QuarnDateTime&, const QuarnDateTime&) = default;
};

// A date-time that came from id 16 (stored without zone); always local, written back as 16.
struct DateTimeWithoutTZ {
  std::chrono::sys_time<std::chrono::microseconds> time;
  friend bool operator==(const DateTimeWithoutTZ&, const DateTimeWithoutTZ&) = default;
};

// A big integer as its canonical decimal text ("-12", "0").
class QuarnBigInt {
 public:
  // Throws std::invalid_argument unless text is an optional "-" followed by digits.
  explicit QuarnBigInt(std::string_view text);
  const std::string& decimal() const { return decimal_; }
  friend bool operator==(const QuarnBigInt&, const QuarnBigInt&) = default;

 private:
  std::string decimal_;
};

// An object list (id 12): the name of the box that holds the objects and their keys. It is
// resolved against the open box only when used (quarn/src/object/quarn_list_impl.h).
struct QuarnListImpl {
  std::string boxName;
  std::vector<QuarnKey> keys;
  friend bool operator==(const QuarnListImpl&, const QuarnListImpl&) = default;
};

class QuarnValue {
 public:
  using List = std::vector<QuarnValue>;
  using Bytes = std::vector<uint8_t>;
  using IntList = std::vector<int64_t>;
  using DoubleList = std::vector<double>;
  using BoolList = std::vector<bool>;
  using StringList = std::vector<std::string>;

  // The order of the alternatives is the Kind order below.
  using Storage =
      std::variant<std::monostate, int64_t, double, bool, std::string, Bytes, IntList, DoubleList, BoolList,
                   StringList, List, QuarnMap, QuarnListImpl, QuarnDateTime, DateTimeWithoutTZ, QuarnBigInt>;
  enum class Kind {
    Null,
    Int,
    Double,
    Bool,
    String,
    Bytes,
    IntList,
    DoubleList,
    BoolList,
    StringList,
    List,
    Map,
    ObjectList,
    DateTime,
    DateTimeWithoutTZ,
    BigInt
  };

  QuarnValue() = default;
  QuarnValue(std::nullptr_t) {}
  QuarnValue(bool v) : v_(v) {}
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) QuarnValue(I v)
      : v_(static_cast<int64_t>(v)) {}
  QuarnValue(double v) : v_(v) {}
  QuarnValue(const char* v) : v_(std::string(v)) {}
  QuarnValue(std::string v) : v_(std::move(v)) {}
  QuarnValue(std::string_view v) : v_(std::string(v)) {}
  QuarnValue(List v) : v_(std::move(v)) {}
  QuarnValue(QuarnMap v) : v_(std::move(v)) {}
  QuarnValue(Bytes v) : v_(std::move(v)) {}
  QuarnValue(IntList v) : v_(std::move(v)) {}
  QuarnValue(DoubleList v) : v_(std::move(v)) {}
  QuarnValue(BoolList v) : v_(std::move(v)) {}
  QuarnValue(StringList v) : v_(std::move(v)) {}
  QuarnValue(QuarnListImpl v) : v_(std::move(v)) {}
  QuarnValue(QuarnDateTime v) : v_(v) {}
  QuarnValue(DateTimeWithoutTZ v) : v_(v) {}
  QuarnValue(QuarnBigInt v) : v_(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Typed access; throws std::bad_variant_access for another kind.
  bool asBool() const { return std::get<bool>(v_); }
  int64_t asInt() const { return std::get<int64_t>(v_); }
  double asDouble() const { return std::get<double>(v_); }
  const std::string& asString() const { return std::get<std::string>(v_); }
  const List& asList() const { return std::get<List>(v_); }
  const QuarnMap& asMap() const { return std::get<QuarnMap>(v_); }

  template <class T>
  const T* getIf() const {
    return std::get_if<T>(&v_);
  }
  const Storage& storage() const { return v_; }

  friend bool operator==(const QuarnValue& a, const QuarnValue& b) { return a.v_ == b.v_; }

 private:
  Storage v_;
};

// The kind's name, as used in "Cannot write, unknown type: ..." and in test output.
const char* kindName(QuarnValue::Kind kind);

// A hash consistent with ==, for the map reader's duplicate check.
std::size_t hashValue(const QuarnValue& value);

// A short readable form for messages and test output (not a stored format).
std::string describeValue(const QuarnValue& value);

}  // namespace till
