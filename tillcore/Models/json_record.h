#pragma once
// The one reader and writer behind every JSON record. Each record lists each of its fields
// once, as field(JSON key, member, codec); readRecord and writeRecord walk that list.
//
// The reader's rules: a missing key and null both give a null field; a field takes only the
// kinds its codec accepts (an integer field any number, cut toward zero; a text field only
// texts), and any other kind fails the whole read with a DecodingError naming the path. The
// JSON library's own conversions are never used for reading: they turn true into 1 and 12.9
// into 12 without a word.
// The writer emits every key in list order, null fields as null (but see OmittedWhenAbsent),
// nested records through their own writers, reals as reals (2 as 2.0).
//
// For the Models sources only: it brings in the JSON library.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Models/decoding_error.h"
#include "Models/json_value.h"
#include "Models/text_map.h"

namespace till::record {

using Json = nlohmann::ordered_json;

// Only an order and its product lines have a tolerant reading; every other record is strict.
enum class Reading { strict, tolerant };

// The member under key, or nullptr when the key is missing.
const Json* member(const Json& object, std::string_view key);

// Fails the read: "expected <expected>, got <kind of got>" (got may be nullptr: missing).
[[noreturn]] void wrongKind(std::string_view expected, const Json* got);

// The tolerant text form of a value: a text unchanged, an integer in decimal, a real by
// shortestText, "true"/"false", a list or object as compact JSON text; null stays null.
std::optional<std::string> textForm(const Json* value);

// The number that the text form of a value reads as (surrounding white space ignored); null
// has the text form "null", which is not a number.
std::optional<double> numberOfTextForm(const JsonValue& value);

// Counts nested record reads; deeper than kMaxJsonDepth fails as a DecodingError.
class DepthGuard {
 public:
  explicit DepthGuard(const char* record);
  ~DepthGuard();
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// ---- Codecs: Value read(const Json* value /* nullptr: missing */, Reading) and Json write(Value).

struct Text {
  using Value = std::optional<std::string>;
  static constexpr const char* kind = "text";
  Value read(const Json* v, Reading) const;
  Json write(const Value& v) const;
  Json write(const std::string& v) const;
};

struct Int {
  using Value = std::optional<std::int64_t>;
  static constexpr const char* kind = "a number";
  Value read(const Json* v, Reading) const;
  Json write(const Value& v) const;
};

struct Real {
  using Value = std::optional<double>;
  static constexpr const char* kind = "a number";
  Value read(const Json* v, Reading) const;
  Json write(const Value& v) const;
};

struct Bool {
  using Value = std::optional<bool>;
  static constexpr const char* kind = "a boolean";
  Value read(const Json* v, Reading) const;
  Json write(const Value& v) const;
};

// Anything, unchanged.
struct Any {
  using Value = JsonValue;
  Value read(const Json* v, Reading) const;
  Json write(const Value& v) const;
};

// A JSON object that is not interpreted, or null.
struct Object {
  using Value = JsonValue;
  Value read(const Json* v, Reading) const;
  Json write(const Value& v) const;
};

// A JSON object whose every value is a text.
struct TextMapCodec {
  using Value = std::optional<TextMap>;
  static constexpr const char* kind = "an object of texts";
  Value read(const Json* v, Reading) const;
  Json write(const Value& v) const;
  Json write(const TextMap& v) const;
};

// A nested record, read by R::fromJson and written by its toJson.
template <class R>
struct Rec {
  using Value = std::optional<R>;
  static constexpr const char* kind = "an object";
  Value read(const Json* v, Reading) const {
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_object()) wrongKind("an object or null", v);
    return R::fromJson(*v);
  }
  Json write(const Value& v) const { return v ? v->toJson() : Json(); }
  Json write(const R& v) const { return v.toJson(); }
};

// A value that must be there: null or missing fails. Its Value is the inner one unwrapped.
template <class C>
struct Required {
  using Value = typename C::Value::value_type;
  C inner{};
  Value read(const Json* v, Reading mode) const {
    if (!v || v->is_null()) wrongKind(C::kind, v);
    return *inner.read(v, mode);
  }
  // Codecs of records, texts and maps also write the unwrapped value, without a copy.
  Json write(const Value& v) const { return inner.write(v); }
};

// A list, or null; each element read by the element codec.
template <class E>
struct ListOf {
  using Value = std::optional<std::vector<typename E::Value>>;
  static constexpr const char* kind = "a list";
  E element{};
  Value read(const Json* v, Reading mode) const {
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_array()) wrongKind("a list or null", v);
    std::vector<typename E::Value> out;
    out.reserve(v->size());
    std::size_t i = 0;
    for (const Json& e : *v) {
      try {
        out.push_back(element.read(&e, mode));
      } catch (const DecodingError& err) {
        throw err.within("", "[" + std::to_string(i) + "]");
      }
      ++i;
    }
    return out;
  }
  Json write(const Value& v) const {
    if (!v) return Json();
    Json out = Json::array();
    for (const auto& e : *v) out.push_back(element.write(e));
    return out;
  }
};

// Null or missing reads as the fallback instead of null.
template <class C>
struct OrDefault {
  using Value = typename C::Value;
  C inner;
  Value fallback;
  Value read(const Json* v, Reading mode) const {
    if (!v || v->is_null()) return fallback;
    return inner.read(v, mode);
  }
  Json write(const Value& v) const { return inner.write(v); }
};

// A member added to a stored record later: the writer leaves the key out while the value is
// absent, so a record kept before it was added writes back as it was read.
template <class C>
struct OmittedWhenAbsent : C {
  static constexpr bool kOmittedWhenAbsent = true;
};

// Text when strict; the text form of any value when tolerant (never fails).
struct TolerantText {
  using Value = std::optional<std::string>;
  Value read(const Json* v, Reading mode) const;
  Json write(const Value& v) const;
};

// Anything when strict; the text form of any value when tolerant (null stays null).
struct TolerantAny {
  using Value = JsonValue;
  Value read(const Json* v, Reading mode) const;
  Json write(const Value& v) const;
};

// ---- Fields and records.

template <class R, class M, class C>
struct Field {
  const char* key;
  M R::*member;
  C codec;
};

template <class M>
struct DefaultCodec;
template <>
struct DefaultCodec<std::optional<std::string>> {
  using type = Text;
};
template <>
struct DefaultCodec<std::optional<std::int64_t>> {
  using type = Int;
};
template <>
struct DefaultCodec<std::optional<double>> {
  using type = Real;
};
template <>
struct DefaultCodec<std::optional<bool>> {
  using type = Bool;
};
template <>
struct DefaultCodec<JsonValue> {
  using type = Any;
};
template <>
struct DefaultCodec<std::optional<TextMap>> {
  using type = TextMapCodec;
};
template <>
struct DefaultCodec<std::string> {
  using type = Required<Text>;
};
template <>
struct DefaultCodec<double> {
  using type = Required<Real>;
};
template <>
struct DefaultCodec<bool> {
  using type = Required<Bool>;
};
template <>
struct DefaultCodec<TextMap> {
  using type = Required<TextMapCodec>;
};
template <>
struct DefaultCodec<std::optional<std::vector<std::string>>> {
  using type = ListOf<Required<Text>>;
};
template <>
struct DefaultCodec<std::optional<std::vector<std::int64_t>>> {
  using type = ListOf<Required<Int>>;
};
template <class R>
struct DefaultCodec<std::optional<R>> {
  using type = Rec<R>;
};
template <class R>
struct DefaultCodec<std::optional<std::vector<R>>> {
  using type = ListOf<Required<Rec<R>>>;
};

template <class R, class M, class C>
Field<R, M, C> field(const char* key, M R::*member, C codec) {
  return {key, member, std::move(codec)};
}
template <class R, class M>
Field<R, M, typename DefaultCodec<M>::type> field(const char* key, M R::*member) {
  return {key, member, {}};
}

template <class R, class F>
void readField(R& record, const Json& json, const F& f, const char* name, Reading mode) {
  try {
    // A codec may look at the whole object (a field read from another key).
    if constexpr (requires { f.codec.readField(json, f.key, mode); })
      record.*(f.member) = f.codec.readField(json, f.key, mode);
    else
      record.*(f.member) = f.codec.read(member(json, f.key), mode);
  } catch (const DecodingError& e) {
    throw e.within(name, std::string(".") + f.key);
  }
}

// Reads a record from a JSON object by its field list, taking the keys in the order given by
// the indices (where a record's reader takes its keys in another order than its writer; the
// order decides only which wrong value is reported first). Nothing of it escapes a failure.
template <std::size_t... Order>
constexpr bool isPermutation() {
  constexpr std::size_t order[] = {Order...};
  for (std::size_t i = 0; i < sizeof...(Order); ++i) {
    if (order[i] >= sizeof...(Order)) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (order[i] == order[j]) return false;
  }
  return true;
}

template <class R, std::size_t... Order, class Fields>
R readRecordInOrder(const char* name, const Json& json, const Fields& fields,
                    Reading mode = Reading::strict) {
  static_assert(sizeof...(Order) == std::tuple_size_v<Fields> && isPermutation<Order...>(),
                "every field is read once");
  if (!json.is_object()) {
    try {
      wrongKind("an object", &json);
    } catch (const DecodingError& e) {
      throw e.within(name, "");
    }
  }
  DepthGuard guard(name);
  R record{};
  (readField(record, json, std::get<Order>(fields), name, mode), ...);
  return record;
}

template <class R, class Fields, std::size_t... I>
R readInListOrder(const char* name, const Json& json, const Fields& fields, Reading mode,
                  std::index_sequence<I...>) {
  return readRecordInOrder<R, I...>(name, json, fields, mode);
}

// Reads a record from a JSON object by its field list, keys in list order.
template <class R, class Fields>
R readRecord(const char* name, const Json& json, const Fields& fields, Reading mode = Reading::strict) {
  return readInListOrder<R>(name, json, fields, mode, std::make_index_sequence<std::tuple_size_v<Fields>>{});
}

// Writes every field of the list, in order.
template <class R, class Fields>
Json writeRecord(const R& record, const Fields& fields) {
  Json out = Json::object();
  auto& object = out.get_ref<Json::object_t&>();
  object.reserve(std::tuple_size_v<Fields>);
  // The keys of a list are distinct, so they are appended without a look-up.
  auto writeOne = [&](const auto& f) {
    if constexpr (requires { decltype(f.codec)::kOmittedWhenAbsent; }) {
      if (!(record.*(f.member))) return;
    }
    object.emplace_back(f.key, f.codec.write(record.*(f.member)));
  };
  std::apply([&](const auto&... f) { (writeOne(f), ...); }, fields);
  return out;
}

}  // namespace till::record
