/*
 * Turns order inputs and waiting orders into JSON and back, and decodes the texts nested inside an
 * order. The cart and the discount stay JSON text within the input; cartLines and discountMap
 * decode them on demand and hand failures to the caller's report, so one bad part does not cost
 * the rest. A waiting order carries two optional keys outside its field table, and a local key
 * that zephIdFor builds and zephDigits takes apart.
 */
#include "Models/create_order_model/create_order_model.h"

#include <charconv>

#include "Models/json_record.h"
#include "platform/json_text.h"

namespace till {
namespace {

using namespace record;

// Shared by zephIdFor and zephDigits. With another prefix here, zephDigits would return ids
// already stored under this one whole.
constexpr std::string_view kZephPrefix = "zeph_";

const auto& currencyCodeFields() {
  static const auto fields = std::tuple{
      field("symbol", &CurrencyCode::symbol),
      field("code", &CurrencyCode::code),
  };
  return fields;
}

const auto& inputFields() {
  using I = CreateOrderInputModel;
  // CreateOrderInputModel::fromJson lists these entries by position, counted from 0, so one
  // inserted in the middle shifts the numbers used there.
  static const auto fields = std::tuple{
      field("cardPay", &I::cardPay),
      field("cashPay", &I::cashPay),
      field("cart", &I::cart),
      field("currency_code", &I::currencyCode),
      field("order_note", &I::orderNote),
      field("payment_mode", &I::paymentMode),
      field("payment_title", &I::paymentTitle),
      field("sourceType", &I::sourceType),
      field("customer_id", &I::customerId),
      field("tendered", &I::tendered),
      field("discount", &I::discount),
      field("coupon_code", &I::couponCode, OmittedWhenAbsent<Text>{}),
      field("user_id", &I::userId),
  };
  return fields;
}

const auto& offlineFields() {
  // sendAttempt and saleTotal are left out of the table because they are written only when set;
  // fromJson and toJson handle them by hand.
  static const auto fields = std::tuple{
      field("offlineOrders", &OfflineOrderModel::offlineOrders),
      field("zephId", &OfflineOrderModel::zephId),
      field("customersData", &OfflineOrderModel::customersData),
  };
  return fields;
}

const auto& attemptFields() {
  static const auto fields = std::tuple{
      field("at", &SendAttempt::at, Required<Int>{}),
      field("knownOrderId", &SendAttempt::knownOrderId, Required<Int>{}),
  };
  return fields;
}

}  // namespace

CurrencyCode CurrencyCode::fromJson(const Json& json) {
  // "code" is read before "symbol".
  return readRecordInOrder<CurrencyCode, 1, 0>("CurrencyCode", json, currencyCodeFields());
}
Json CurrencyCode::toJson() const { return writeRecord(*this, currencyCodeFields()); }

CreateOrderInputModel CreateOrderInputModel::fromJson(const Json& json) {
  // payment_title, cart, user_id, cardPay, currency_code, order_note, payment_mode, sourceType,
  // tendered, discount, coupon_code, customer_id, cashPay.
  return readRecordInOrder<CreateOrderInputModel, 6, 2, 12, 0, 3, 4, 5, 7, 9, 10, 11, 8, 1>(
      "CreateOrderInputModel", json, inputFields());
}
Json CreateOrderInputModel::toJson() const { return writeRecord(*this, inputFields()); }

SendAttempt SendAttempt::fromJson(const Json& json) {
  return readRecord<SendAttempt>("SendAttempt", json, attemptFields());
}
Json SendAttempt::toJson() const { return writeRecord(*this, attemptFields()); }

OfflineOrderModel OfflineOrderModel::fromJson(const Json& json) {
  OfflineOrderModel record = readRecord<OfflineOrderModel>("OfflineOrderModel", json, offlineFields());
  if (auto it = json.find("sendAttempt"); it != json.end() && !it->is_null()) {
    // Null counts as absent, but a value of another kind fails the whole order instead of being
    // dropped.
    if (!it->is_object()) throw DecodingError("OfflineOrderModel", "sendAttempt", "expected a map");
    record.sendAttempt = SendAttempt::fromJson(*it);
  }
  if (auto it = json.find("saleTotal"); it != json.end() && !it->is_null()) {
    // A JSON number fails as well: the total is kept as decimal text and is not converted.
    if (!it->is_string()) throw DecodingError("OfflineOrderModel", "saleTotal", "expected a text");
    record.saleTotal = it->get<std::string>();
  }
  return record;
}
Json OfflineOrderModel::toJson() const {
  Json out = writeRecord(*this, offlineFields());
  if (sendAttempt) out["sendAttempt"] = sendAttempt->toJson();
  if (saleTotal) out["saleTotal"] = *saleTotal;
  return out;
}

std::string OfflineOrderModel::zephIdFor(std::int64_t epochMs) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
  // room. It writes no terminator; r.ptr marks the end. For example, 1700000000000 gives
  // "zeph_1700000000000".
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, epochMs);
  return std::string(kZephPrefix) + std::string(buf, r.ptr);
}

std::string OfflineOrderModel::zephDigits() const {
  if (!zephId) return {};
  std::string_view id = *zephId;
  // substr cuts at the end of a shorter text, so short ids need no length check: "zeph_17" gives
  // "17", and "17" stays as it is.
  if (id.substr(0, kZephPrefix.size()) == kZephPrefix) id.remove_prefix(kZephPrefix.size());
  return std::string(id);
}

// The report must hold a callable, since calling an empty std::function throws, and here that
// would leave the method from inside its catch block.
std::vector<CartModel> CreateOrderInputModel::cartLines(const ProblemReport& problem) const {
  std::vector<CartModel> lines;
  nlohmann::ordered_json decoded;
  try {
    // An unset cart is read as an empty list, so it gives no lines and no report.
    decoded = parseJsonText(cart.value_or("[]"));
  } catch (const std::exception& e) {
    problem(Problem::cart, e.what());
    return lines;
  }
  // Valid JSON of another kind also gives no lines, and is not reported.
  if (!decoded.is_array()) return lines;
  for (const auto& element : decoded) {
    if (!element.is_object()) continue;  // a stray value is no line at all
    // The try sits inside the loop so that a refused line costs only itself: of three lines with a
    // bad second, two are returned and one is reported.
    try {
      lines.push_back(CartModel::fromJson(element));
    } catch (const std::exception& e) {
      problem(Problem::cartLine, e.what());
    }
  }
  return lines;
}

nlohmann::ordered_json CreateOrderInputModel::discountMap(const ProblemReport& problem) const {
  // An unset or empty discount means none, so it returns before the parser could report it as a
  // failure.
  if (!discount || discount->empty()) return nlohmann::ordered_json::object();
  try {
    nlohmann::ordered_json decoded = parseJsonText(*discount);
    // A value that parses but is no map, such as a list, falls through to the empty map without a
    // report.
    if (decoded.is_object()) return decoded;
  } catch (const std::exception& e) {
    problem(Problem::discount, e.what());
  }
  return nlohmann::ordered_json::object();
}

}  // namespace till
