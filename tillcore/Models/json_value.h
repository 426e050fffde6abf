#pragma once
// A field of the kind "any JSON value": whatever the reader met (null, boolean, number, text,
// list or object), held unchanged and written back unchanged, so an id sent as 15 stays the
// number 15 and one sent as "15" stays the text. Only this header and the Models sources see
// the JSON library; users that need the whole value include <nlohmann/json.hpp> themselves.
//
// A list or object may also be held as its JSON text, decoded on first use (a catalogue read
// holds thousands that are never looked at). The decoding runs once under a once_flag, so a
// value shared const between threads stays safe; every answer is the same as for the decoded
// value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace till {

class JsonValue {
 public:
  JsonValue() noexcept;  // null
  JsonValue(std::nullptr_t) noexcept;
  JsonValue(bool value);
  JsonValue(int value);
  JsonValue(std::int64_t value);
  JsonValue(double value);
  JsonValue(const char* text);
  JsonValue(std::string_view text);
  JsonValue(std::string text);
  JsonValue(const nlohmann::ordered_json& value);
  JsonValue(nlohmann::ordered_json&& value);
  // The JSON text of a list or object, already checked: it must parse, and its first byte
  // must be '[' or '{' (not checked again here).
  static JsonValue fromCheckedText(std::string text);
  ~JsonValue();
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;

  bool isNull() const { return !value_ && !pending_; }
  bool isBool() const;
  bool isNumber() const;
  bool isString() const;
  bool isArray() const;
  bool isObject() const;

  // The text when the value is one, else nullptr.
  const std::string* asString() const;
  // The number when the value is one (integers as doubles), else nothing.
  std::optional<double> asNumber() const;

  // The value's text form: a text unchanged; an integer in decimal; a real by shortestText
  // (25 as 25.0); "true"/"false"; a list or object as compact JSON text; null as "null".
  std::string textForm() const;

  const nlohmann::ordered_json& json() const;

  // Equal JSON values (numbers compare by value: 15 equals 15.0).
  bool operator==(const JsonValue& other) const;

 private:
  struct Pending;
  const nlohmann::ordered_json* decoded() const;  // nullptr for null

  // Empty for null and, until decoded, for a pending text. Never changed once set, so copies
  // share it (and every empty text shares one).
  mutable std::shared_ptr<const nlohmann::ordered_json> value_;
  std::unique_ptr<Pending> pending_;
};

}  // namespace till
