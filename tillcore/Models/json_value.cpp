#include "Models/json_value.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/decimal_text.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

template <class Int>
std::string decimal(Int v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::unique_ptr<Json> hold(Json&& j) {
  if (j.is_null()) return nullptr;
  return std::make_unique<Json>(std::move(j));
}

}  // namespace

JsonValue::JsonValue() noexcept = default;
JsonValue::JsonValue(std::nullptr_t) noexcept {}
JsonValue::JsonValue(bool value) : value_(std::make_unique<Json>(value)) {}
JsonValue::JsonValue(int value) : value_(std::make_unique<Json>(static_cast<std::int64_t>(value))) {}
JsonValue::JsonValue(std::int64_t value) : value_(std::make_unique<Json>(value)) {}
JsonValue::JsonValue(double value) : value_(std::make_unique<Json>(value)) {}
JsonValue::JsonValue(const char* text) : value_(std::make_unique<Json>(std::string(text))) {}
JsonValue::JsonValue(std::string_view text) : value_(std::make_unique<Json>(std::string(text))) {}
JsonValue::JsonValue(std::string text) : value_(std::make_unique<Json>(std::move(text))) {}
JsonValue::JsonValue(const Json& value) : value_(hold(Json(value))) {}
JsonValue::JsonValue(Json&& value) : value_(hold(std::move(value))) {}
JsonValue::~JsonValue() = default;
JsonValue::JsonValue(const JsonValue& other)
    : value_(other.value_ ? std::make_unique<Json>(*other.value_) : nullptr) {}
JsonValue::JsonValue(JsonValue&& other) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) value_ = other.value_ ? std::make_unique<Json>(*other.value_) : nullptr;
  return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& other) noexcept = default;

bool JsonValue::isBool() const { return value_ && value_->is_boolean(); }
bool JsonValue::isNumber() const { return value_ && value_->is_number(); }
bool JsonValue::isString() const { return value_ && value_->is_string(); }
bool JsonValue::isArray() const { return value_ && value_->is_array(); }
bool JsonValue::isObject() const { return value_ && value_->is_object(); }

const std::string* JsonValue::asString() const {
  return isString() ? &value_->get_ref<const std::string&>() : nullptr;
}

std::optional<double> JsonValue::asNumber() const {
  if (!isNumber()) return std::nullopt;
  return value_->get<double>();
}

std::string JsonValue::textForm() const {
  if (!value_) return "null";
  switch (value_->type()) {
    case Json::value_t::string:
      return value_->get<std::string>();
    case Json::value_t::boolean:
      return value_->get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      return decimal(value_->get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return decimal(value_->get<std::uint64_t>());
    case Json::value_t::number_float:
      return shortestText(value_->get<double>());
    default:
      return toJsonText(*value_);
  }
}

const Json& JsonValue::json() const {
  static const Json null;
  return value_ ? *value_ : null;
}

bool JsonValue::operator==(const JsonValue& other) const {
  if (!value_ || !other.value_) return !value_ && !other.value_;
  return *value_ == *other.value_;
}

}  // namespace till
