/*
 * Reads and writes orders and their nested records through tables of keys and members, with small
 * codecs for the keys whose shape varies. Products and orders are read tolerantly first and
 * strictly if that fails. The functions at the end handle the answer to a created order: they take
 * its ids out under stricter rules of their own, put them back as plain numbers and then use the
 * ordinary order reading, falling back to the ids alone.
 */
#include "Models/order_model/order_model.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "Models/json_record.h"
#include "platform/console.h"

namespace till {
namespace {

using namespace record;

const auto& taxLineFields() {
  static const auto fields = std::tuple{
      field("id", &TaxLines::id),       field("rate_id", &TaxLines::rateId),
      field("code", &TaxLines::code),   field("title", &TaxLines::title),
      field("total", &TaxLines::total), field("compound", &TaxLines::compound),
  };
  return fields;
}

const auto& billingFields() {
  using B = Billing;
  static const auto fields = std::tuple{
      field("phone", &B::phone),       field("fname", &B::fname),       field("lname", &B::lname),
      field("address1", &B::address1), field("address2", &B::address2), field("city", &B::city),
      field("postcode", &B::postcode), field("state", &B::state),       field("country", &B::country),
  };
  return fields;
}

const auto& shippingFields() {
  using S = Shipping;
  static const auto fields = std::tuple{
      field("fname", &S::fname),       field("lname", &S::lname),     field("address1", &S::address1),
      field("address2", &S::address2), field("city", &S::city),       field("postcode", &S::postcode),
      field("state", &S::state),       field("country", &S::country),
  };
  return fields;
}

// The positions in this table matter: OutletData::fromJson reads by them, and its 1, 2, 4, 0, 5, 3
// stand for address, city, country, name, postcode and state. Adding or moving a field here means
// adjusting that list too.
const auto& outletFields() {
  using O = OutletData;
  static const auto fields = std::tuple{
      field("outlet_name", &O::outletName),       field("outlet_address", &O::outletAddress),
      field("outlet_city", &O::outletCity),       field("outlet_state", &O::outletState),
      field("outlet_country", &O::outletCountry), field("outlet_postcode", &O::outletPostcode),
  };
  return fields;
}

const auto& productFields() {
  using P = Products;
  static const auto fields = std::tuple{
      field("product_id", &P::productId),
      field("product_name", &P::productName),
      field("qty", &P::qty),
      field("variable_id", &P::variableId),
      field("product_unit_price", &P::productUnitPrice, TolerantText{}),
      field("product_total_price", &P::productTotalPrice, TolerantText{}),
      field("total_price", &P::totalPrice, TolerantText{}),
      field("product_meta_data", &P::productMetaData),
  };
  return fields;
}

// "tax_lines": null stays null, a value that is not a list gives an empty list, and the
// elements that are not objects are passed over.
struct TaxLinesCodec {
  using Value = std::optional<std::vector<TaxLines>>;
  // The reading mode is ignored: strict and tolerant reads treat this key alike. One object that
  // cannot be read fails the whole list, while an element of another kind does not.
  Value read(const Json* v, Reading) const {
    if (!v || v->is_null()) return std::nullopt;
    std::vector<TaxLines> out;
    if (!v->is_array()) return out;
    std::size_t i = 0;
    for (const Json& e : *v) {
      if (e.is_object()) {
        try {
          out.push_back(TaxLines::fromJson(e));
        } catch (const DecodingError& err) {
          throw err.within("", "[" + std::to_string(i) + "]");
        }
      }
      // Passed-over elements are counted too, so the index in an error is the position in the JSON
      // list: in [5, {...}] a fault in the object is reported at [1], though it would be the first
      // element of `out`.
      ++i;
    }
    return out;
  }
  Json write(const Value& v) const { return ListOf<Required<Rec<TaxLines>>>{}.write(v); }
};

// "shipping": strict, an object or null; tolerant, an object gives the address and anything
// else none (a text goes to shippingRaw).
struct ShippingCodec {
  using Value = std::optional<Shipping>;
  Value read(const Json* v, Reading mode) const {
    if (mode == Reading::tolerant && !(v && v->is_object())) return std::nullopt;
    return Rec<Shipping>{}.read(v, mode);
  }
  Json write(const Value& v) const { return Rec<Shipping>{}.write(v); }
};

// "shippingRaw": strict, its own key as text. Tolerant, the text of "shipping" when it is
// one; when "shipping" is neither an object nor a text, the text the writer left under
// "shippingRaw", so a cached order keeps its shipping text.
struct ShippingRawCodec {
  using Value = std::optional<std::string>;
  // Gets the whole order object instead of one value because the tolerant reading depends on the
  // neighbouring "shipping" key.
  Value readField(const Json& object, const char* key, Reading mode) const {
    if (mode == Reading::strict) return Text{}.read(member(object, key), mode);
    // In a tolerant read at most one of shipping and shippingRaw is set. An object here leaves the
    // raw text empty even if "shippingRaw" is present, and a text here wins over the one under
    // "shippingRaw".
    const Json* shipping = member(object, "shipping");
    if (shipping && shipping->is_string()) return shipping->get<std::string>();
    if (shipping && shipping->is_object()) return std::nullopt;
    const Json* raw = member(object, key);
    if (raw && raw->is_string()) return raw->get<std::string>();
    return std::nullopt;
  }
  Json write(const Value& v) const { return Text{}.write(v); }
};

// "order_notes": strict, a list of texts; tolerant, each element's text form, null giving "".
struct NotesCodec {
  using Value = std::optional<std::vector<std::string>>;
  Value read(const Json* v, Reading mode) const {
    if (mode == Reading::strict) return ListOf<Required<Text>>{}.read(v, mode);
    if (!v || v->is_null()) return std::nullopt;
    // Unlike "tax_lines", a value that is no list is reported as the wrong kind, not turned into
    // an empty list.
    if (!v->is_array()) wrongKind("a list or null", v);
    std::vector<std::string> out;
    out.reserve(v->size());
    // Null elements keep their place as empty texts, so [5, null] gives "5" and "" and the count
    // stays the same.
    for (const Json& e : *v) out.push_back(textForm(&e).value_or(""));
    return out;
  }
  Json write(const Value& v) const { return ListOf<Required<Text>>{}.write(v); }
};

const auto& orderFields() {
  using O = OrdersData;
  static const auto fields = std::tuple{
      field("order_id", &O::orderId),
      field("id", &O::id),
      field("currency", &O::currency, TolerantText{}),
      field("products", &O::products),
      field("tax_lines", &O::taxLines, TaxLinesCodec{}),
      field("billing", &O::billing),
      field("shipping", &O::shipping, ShippingCodec{}),
      field("shippingRaw", &O::shippingRaw, ShippingRawCodec{}),
      field("order_notes", &O::orderNotes, NotesCodec{}),
      field("tendered", &O::tendered, TolerantAny{}),
      field("balance", &O::balance, TolerantText{}),
      field("email", &O::email, TolerantText{}),
      field("order_date", &O::orderDate, TolerantText{}),
      field("payment_mode", &O::paymentMode, TolerantText{}),
      field("payment_title", &O::paymentTitle, TolerantText{}),
      field("cashPay", &O::cashPay, TolerantAny{}),
      field("cardPay", &O::cardPay, TolerantAny{}),
      field("cashPay_html", &O::cashPayHtml, TolerantText{}),
      field("cardPay_html", &O::cardPayHtml, TolerantText{}),
      field("order_html", &O::orderHtml, TolerantText{}),
      field("cart_subtotal", &O::cartSubtotal, TolerantText{}),
      field("discount", &O::discount, TolerantText{}),
      field("order_type", &O::orderType, TolerantText{}),
      field("order_total", &O::orderTotal, TolerantText{}),
      field("total_refund", &O::totalRefund),
      field("order_status", &O::orderStatus, TolerantText{}),
      field("order_from", &O::orderFrom, TolerantText{}),
      field("order_number", &O::orderNumber, TolerantAny{}),
      field("pos_order_note", &O::posOrderNote, TolerantText{}),
      field("outlet_data", &O::outletData),
      field("order_formatted_total", &O::orderFormattedTotal, TolerantText{}),
  };
  return fields;
}

}  // namespace

TaxLines TaxLines::fromJson(const Json& json) {
  return readRecord<TaxLines>("TaxLines", json, taxLineFields());
}
Json TaxLines::toJson() const { return writeRecord(*this, taxLineFields()); }

Billing Billing::fromJson(const Json& json) { return readRecord<Billing>("Billing", json, billingFields()); }
Json Billing::toJson() const { return writeRecord(*this, billingFields()); }

Shipping Shipping::fromJson(const Json& json) {
  return readRecord<Shipping>("Shipping", json, shippingFields());
}
Json Shipping::toJson() const { return writeRecord(*this, shippingFields()); }

OutletData OutletData::fromJson(const Json& json) {
  // The keys in alphabetical order.
  return readRecordInOrder<OutletData, 1, 2, 4, 0, 5, 3>("OutletData", json, outletFields());
}
Json OutletData::toJson() const { return writeRecord(*this, outletFields()); }

// The strict read starts afresh from the same JSON, so nothing of the failed tolerant attempt
// remains. If both fail, the caller gets the error of the strict read.
Products Products::fromJson(const Json& json) {
  try {
    return readRecord<Products>("Products", json, productFields(), Reading::tolerant);
  } catch (const DecodingError&) {
    return readRecord<Products>("Products", json, productFields(), Reading::strict);
  }
}
Json Products::toJson() const { return writeRecord(*this, productFields()); }

// Both readings use the same table and differ only in the mode handed to the codecs. An error that
// leaves here comes from the strict one.
OrdersData OrdersData::fromJson(const Json& json) {
  try {
    return fromMixedJson(json);
  } catch (const DecodingError&) {
    return fromStrictJson(json);
  }
}

// OrderList::operator[] decodes its kept texts through this function directly, with no strict
// attempt behind it, so narrowing what it accepts also affects orders already held as text.
OrdersData OrdersData::fromMixedJson(const Json& json) {
  return readRecord<OrdersData>("OrdersData", json, orderFields(), Reading::tolerant);
}

OrdersData OrdersData::fromStrictJson(const Json& json) {
  return readRecord<OrdersData>("OrdersData", json, orderFields(), Reading::strict);
}

Json OrdersData::toJson() const { return writeRecord(*this, orderFields()); }

namespace {

// A store order id: a whole number in 1..2^63-1, as a number or a text of digits.
std::optional<std::int64_t> orderIdValue(const Json* v) {
  if (!v) return std::nullopt;
  // Unsigned comes first because is_number_integer is also true for unsigned values, and one above
  // 2^63-1 would come out wrong when fetched as int64.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u < 1 || u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  // The parser stores whole numbers without a minus sign as unsigned, so parsed text reaches this
  // branch only with one, such as -3. A value built in code from a signed integer may be positive
  // here.
  if (v->is_number_integer()) {
    const auto n = v->get<std::int64_t>();
    return n >= 1 ? std::optional<std::int64_t>(n) : std::nullopt;
  }
  if (v->is_number_float()) {
    // Casting a double outside the int64 range is undefined: 1e30 is no id.
    const double d = v->get<double>();
    // The upper bound is 2^63, which a double holds exactly; INT64_MAX would be rounded up to it,
    // hence the strict comparison. The negated range test also turns NaN away. So 15.0 gives 15
    // and 15.5 gives nothing.
    if (!(d >= 1.0 && d < 9223372036854775808.0) || d != std::trunc(d)) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (!v->is_string()) return std::nullopt;
  const std::string& s = v->get_ref<const std::string&>();
  // from_chars would accept a leading minus and stop quietly at a later stray character; allowing
  // digits alone rules out "-5", "+15", " 15" and "15a" beforehand.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::int64_t n = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  // Digits can still overflow: "9223372036854775808" is reported as out of range. "0" fails the
  // last test, and "007" passes as 7.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || n < 1) return std::nullopt;
  return n;
}

// Gives nullptr for a missing key, and also when `answer` is not an object, since find then
// returns end(). A key holding null gives a pointer to that null, which orderIdValue turns down as
// no id.
const Json* member(const Json& answer, const char* key) {
  auto it = answer.find(key);
  return it == answer.end() ? nullptr : &*it;
}

}  // namespace

// "order_id" counts not only when "id" is missing but also when it is no valid id: {"id": 0,
// "order_id": "42"} gives 42.
std::optional<std::int64_t> createdOrderId(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  if (auto id = orderIdValue(member(answer, "id"))) return id;
  return orderIdValue(member(answer, "order_id"));
}

// One usable id is enough; whether the rest of the order can be read is not looked at.
bool isCreatedOrderAnswer(const Json& answer) { return createdOrderId(answer).has_value(); }

// Works on a copy, so that the ids can be rewritten before the ordinary reading while `answer`
// keeps them as they were sent. An "id" of "15" is read as the number 15. A DecodingError does not
// leave this function: it yields an order with nothing but the ids set.
OrdersData readCreatedOrder(const Json& answer) {
  Json order = answer;
  for (const char* key : {"id", "order_id"}) {
    // contains is false for anything but an object, so such an answer skips the rewriting; erase
    // by key would throw a type_error on it, outside the try below.
    if (!order.contains(key)) continue;
    // A valid id as its number; one that is none is left out rather than cast.
    if (auto id = orderIdValue(member(answer, key))) {
      order[key] = *id;
    } else {
      order.erase(key);
    }
  }
  try {
    return OrdersData::fromJson(order);
  } catch (const DecodingError& e) {
    consoleLine(std::string("The created order could not be read, only its ids are kept: ") + e.what());
    OrdersData ids;
    // Taken from `answer` by the same rule as above, each key for itself: an invalid "id" stays
    // empty here and is not filled from "order_id", as createdOrderId would do.
    ids.id = orderIdValue(member(answer, "id"));
    ids.orderId = orderIdValue(member(answer, "order_id"));
    return ids;
  }
}

}  // namespace till
