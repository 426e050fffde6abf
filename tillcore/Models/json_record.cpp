/*
 * Holds the parts of the record reader and writer that need no template: member look-up, the kind
 * check's error, the nesting guard and the simple codecs. A codec gets a pointer to the value,
 * null when the key is missing, and returns the typed value or throws. Errors start here without a
 * record name or path, and the callers add those on the way out through within. The tolerant
 * codecs lean on the strict ones and differ only in their tolerant mode, where they take the text
 * form.
 */
#include "Models/json_record.h"

#include <cmath>

#include "platform/decimal_text.h"
#include "platform/json_text.h"

namespace till::record {
namespace {

// One count per thread, so records read on several threads at once do not add to each other's
// depth.
thread_local int recordDepth = 0;

const char* kindName(const Json* v) {
  if (!v) return "no value (missing)";
  switch (v->type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "a number";
    case Json::value_t::string:
      return "text";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    default:
      return "an unknown value";
  }
}

bool isNull(const Json* v) { return !v || v->is_null(); }

}  // namespace

// Compares the keys one by one and returns a pointer into the object, good only while that object
// lives unchanged. The value must be an object, since get_ref throws the library's own error for
// another kind; readRecordInOrder checks this before any field is read.
const Json* member(const Json& object, std::string_view key) {
  const auto& entries = object.get_ref<const Json::object_t&>();
  for (const auto& entry : entries)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

void wrongKind(std::string_view expected, const Json* got) {
  throw DecodingError("", "", "expected " + std::string(expected) + ", got " + kindName(got));
}

std::optional<std::string> textForm(const Json* v) {
  if (isNull(v)) return std::nullopt;
  return jsonTextForm(*v);
}

std::optional<double> numberOfTextForm(const JsonValue& value) { return parseDecimal(value.textForm()); }

DepthGuard::DepthGuard(const char* record) {
  if (++recordDepth > kMaxJsonDepth) {
    // A constructor that throws gets no destructor call, so the count is taken back here.
    // Otherwise each refused record would leave this thread's depth one too high for later reads.
    --recordDepth;
    throw DecodingError(record, "",
                        "records nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
}
DepthGuard::~DepthGuard() { --recordDepth; }

Text::Value Text::read(const Json* v, Reading) const {
  if (isNull(v)) return std::nullopt;
  if (!v->is_string()) wrongKind("text or null", v);
  return v->get<std::string>();
}
Json Text::write(const Value& v) const { return v ? Json(*v) : Json(); }
Json Text::write(const std::string& v) const { return Json(v); }

Int::Value Int::read(const Json* v, Reading) const {
  if (isNull(v)) return std::nullopt;
  // is_number_integer() is also true for unsigned values, so unsigned goes first.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    // The cast below would turn 9223372036854775808, one above the largest signed value, into a
    // negative number.
    if (u > static_cast<std::uint64_t>(INT64_MAX)) wrongKind("a number within 64-bit integers", nullptr);
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    // Cuts toward zero: 12.9 gives 12 and -12.9 gives -12.
    const double d = std::trunc(v->get<double>());
    // Casting a double outside the int64 range is undefined: refuse it instead.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
      throw DecodingError("", "", "expected a number within 64-bit integers, got a number out of range");
    return static_cast<std::int64_t>(d);
  }
  wrongKind("a number or null", v);
}
Json Int::write(const Value& v) const { return v ? Json(*v) : Json(); }

Real::Value Real::read(const Json* v, Reading) const {
  if (isNull(v)) return std::nullopt;
  if (!v->is_number()) wrongKind("a number or null", v);
  // Integers are taken too and become doubles, so one beyond 2^53 may be rounded.
  return v->get<double>();
}
Json Real::write(const Value& v) const { return v ? Json(*v) : Json(); }

Bool::Value Bool::read(const Json* v, Reading) const {
  if (isNull(v)) return std::nullopt;
  if (!v->is_boolean()) wrongKind("a boolean or null", v);
  return v->get<bool>();
}
Json Bool::write(const Value& v) const { return v ? Json(*v) : Json(); }

// A missing key and null give the same empty JsonValue, so the record does not keep which of the
// two it was.
Any::Value Any::read(const Json* v, Reading) const { return isNull(v) ? JsonValue() : JsonValue(*v); }
Json Any::write(const Value& v) const { return v.json(); }

Object::Value Object::read(const Json* v, Reading) const {
  if (isNull(v)) return JsonValue();
  if (!v->is_object()) wrongKind("an object or null", v);
  return JsonValue(*v);
}
Json Object::write(const Value& v) const { return v.json(); }

TextMapCodec::Value TextMapCodec::read(const Json* v, Reading) const {
  if (isNull(v)) return std::nullopt;
  if (!v->is_object()) wrongKind("an object of texts or null", v);
  TextMap map;
  map.entries.reserve(v->size());
  for (const auto& [key, value] : v->get_ref<const Json::object_t&>()) {
    if (!value.is_string()) {
      // Thrown and caught on the spot to add the key to the path: {"a": 1} fails with ".a" in it.
      try {
        wrongKind("text", &value);
      } catch (const DecodingError& e) {
        throw e.within("", "." + key);
      }
    }
    map.entries.emplace_back(key, value.get<std::string>());
  }
  return map;
}
Json TextMapCodec::write(const Value& v) const { return v ? write(*v) : Json(); }
Json TextMapCodec::write(const TextMap& v) const {
  Json out = Json::object();
  auto& object = out.get_ref<Json::object_t&>();
  // Appends straight to the object's storage, which keeps the order of the entries and looks for
  // no earlier key. A key standing twice in the map would be written twice.
  for (const auto& [key, value] : v.entries) object.emplace_back(key, value);
  return out;
}

TolerantText::Value TolerantText::read(const Json* v, Reading mode) const {
  // In tolerant mode the number 12 reads as "12"; in strict mode it is refused by the text codec.
  if (mode == Reading::tolerant) return textForm(v);
  return Text{}.read(v, mode);
}
Json TolerantText::write(const Value& v) const { return Text{}.write(v); }

TolerantAny::Value TolerantAny::read(const Json* v, Reading mode) const {
  if (mode == Reading::strict) return Any{}.read(v, mode);
  auto text = textForm(v);
  // The result is a JSON text whatever the kind was: 5 becomes "5" and true becomes "true".
  return text ? JsonValue(std::move(*text)) : JsonValue();
}
Json TolerantAny::write(const Value& v) const { return v.json(); }

}  // namespace till::record
