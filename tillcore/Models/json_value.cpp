/*
 * Holds one JSON value behind a shared pointer to an immutable decoded form, with null kept as the
 * empty pointer. A list or object may instead arrive as checked text, which waits in a Pending
 * until textForm, json or operator== asks decoded for the value; the kind tests answer for it
 * without decoding. Copies of a decoded value share it, while a copy of a pending one takes only
 * the text along.
 */
#include "Models/json_value.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// A JSON null becomes the empty pointer, so isNull needs no look inside the value.
std::shared_ptr<const Json> hold(Json&& j) {
  if (j.is_null()) return nullptr;
  return std::make_shared<const Json>(std::move(j));
}

// Texts: the empty one, frequent in catalogues ("special", "weight", the sizes), is shared.
std::shared_ptr<const Json> holdText(std::string&& text) {
  static const std::shared_ptr<const Json> empty = std::make_shared<const Json>(std::string());
  if (text.empty()) return empty;
  return std::make_shared<const Json>(std::move(text));
}

}  // namespace

// A once_flag can be neither copied nor moved, so the struct sits behind a unique_ptr: moving a
// JsonValue then moves just the pointer.
struct JsonValue::Pending {
  std::string text;
  std::once_flag once;
};

JsonValue::JsonValue() noexcept = default;
JsonValue::JsonValue(std::nullptr_t) noexcept {}
JsonValue::JsonValue(bool value) {
  // Shared too: most products say false for their variations and options.
  static const std::shared_ptr<const Json> yes = std::make_shared<const Json>(true);
  static const std::shared_ptr<const Json> no = std::make_shared<const Json>(false);
  value_ = value ? yes : no;
}
JsonValue::JsonValue(int value) : value_(std::make_shared<const Json>(static_cast<std::int64_t>(value))) {}
JsonValue::JsonValue(std::int64_t value) : value_(std::make_shared<const Json>(value)) {}
JsonValue::JsonValue(double value) : value_(std::make_shared<const Json>(value)) {}
JsonValue::JsonValue(const char* text) : value_(holdText(std::string(text))) {}
JsonValue::JsonValue(std::string_view text) : value_(holdText(std::string(text))) {}
JsonValue::JsonValue(std::string text) : value_(holdText(std::move(text))) {}
JsonValue::JsonValue(const Json& value) : value_(hold(Json(value))) {}
JsonValue::JsonValue(Json&& value) : value_(hold(std::move(value))) {}

JsonValue JsonValue::fromCheckedText(std::string text) {
  JsonValue out;
  out.pending_ = std::make_unique<Pending>();
  out.pending_->text = std::move(text);
  return out;
}

// Defaulted here rather than in the header because the unique_ptr needs the complete Pending to
// destroy it.
JsonValue::~JsonValue() = default;
// A pending value copies its text, not its decoded form: the copy decodes on its own first use.
JsonValue::JsonValue(const JsonValue& other) { *this = other; }
JsonValue::JsonValue(JsonValue&& other) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this == &other) return *this;
  if (other.pending_) {
    // other.value_ is not read here: another thread may be setting it inside decoded at this
    // moment, whereas the pending text stays unchanged by the decoding.
    value_.reset();
    pending_ = std::make_unique<Pending>();
    pending_->text = other.pending_->text;
  } else {
    pending_.reset();
    value_ = other.value_;
  }
  return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& other) noexcept = default;

// pending_ stays set after the decoding, so later calls pass through call_once again; it returns
// without parsing and makes the finished value_ visible to the calling thread. If the parse
// throws, the flag stays open and the next call tries again.
const Json* JsonValue::decoded() const {
  if (pending_)
    std::call_once(pending_->once,
                   [this] { value_ = std::make_shared<const Json>(parseJsonText(pending_->text)); });
  return value_.get();
}

// A pending value is a list or an object, known from its first byte without decoding.
bool JsonValue::isBool() const { return !pending_ && value_ && value_->is_boolean(); }
bool JsonValue::isNumber() const { return !pending_ && value_ && value_->is_number(); }
bool JsonValue::isString() const { return !pending_ && value_ && value_->is_string(); }
bool JsonValue::isArray() const {
  return pending_ ? pending_->text.front() == '[' : value_ && value_->is_array();
}
bool JsonValue::isObject() const {
  return pending_ ? pending_->text.front() == '{' : value_ && value_->is_object();
}

const std::string* JsonValue::asString() const {
  return isString() ? &value_->get_ref<const std::string&>() : nullptr;
}

std::optional<double> JsonValue::asNumber() const {
  // isNumber is false for null and for pending text, so value_ can be dereferenced below.
  if (!isNumber()) return std::nullopt;
  return value_->get<double>();
}

std::string JsonValue::textForm() const {
  const Json* v = decoded();
  return v ? jsonTextForm(*v) : "null";
}

const Json& JsonValue::json() const {
  // json returns a reference, so null needs an object that outlives the call.
  static const Json null;
  const Json* v = decoded();
  return v ? *v : null;
}

bool JsonValue::operator==(const JsonValue& other) const {
  const Json* a = decoded();
  const Json* b = other.decoded();
  // Null has no decoded form to compare: it equals null and nothing else.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace till
