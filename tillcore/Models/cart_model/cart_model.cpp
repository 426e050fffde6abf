/*
 * Converts cart lines and their product variations between JSON and structs, and works out what a
 * line costs. Records with fixed keys go through one field table each, used for reading and
 * writing alike, while ProductVariations walks its object by hand because its keys are the
 * attribute names. The price methods rest on hasSpecialPrice, so the unit price and the line total
 * agree on which of the two prices is charged.
 */
#include "Models/cart_model/cart_model.h"

#include "Models/home_model/home_model.h"
#include "Models/json_record.h"
#include "Models/price_text/price_text.h"
#include "platform/console.h"

namespace till {
namespace {

using namespace record;

const auto& itemFields() {
  using V = VariationItem;
  // Only the id and the price make a variation; a store that leaves out the rest still sells it.
  const auto text = OrDefault<Required<Text>>{{}, std::string()};
  const auto real = OrDefault<Required<Real>>{{}, 0.0};
  static const auto fields = std::tuple{
      field("var_id", &V::varId),
      field("var_sku", &V::varSku, text),
      field("var_global_unique_id", &V::varGlobalUniqueId, text),
      field("var_slug", &V::varSlug, text),
      field("weight", &V::weight, real),
      field("length", &V::length, real),
      field("width", &V::width, real),
      field("height", &V::height, real),
      field("var_attr", &V::varAttr, OrDefault<Required<TextMapCodec>>{{}, TextMap{}}),
      field("var_img", &V::varImg, text),
      field("var_price", &V::varPrice),
      field("var_sale", &V::varSale),
      field("stock", &V::stock, text),
      field("tax", &V::tax, real),
      field("originalTax", &V::originalTax, real),
  };
  return fields;
}

// "options" of an attribute: a map of texts (another value in it fails), a list (each
// element's text form), or anything else, which leaves neither.
struct OptionValues {
  using Value = VariationOption::Options;
  // A null pointer is handled like a value of another kind. List elements lose their JSON kind:
  // [1, "a"] becomes the texts "1" and "a", and is written back as ["1","a"].
  Value read(const Json* v, Reading mode) const {
    if (v && v->is_object()) return *TextMapCodec{}.read(v, mode);
    if (v && v->is_array()) {
      std::vector<std::string> list;
      list.reserve(v->size());
      for (const Json& e : *v) list.push_back(JsonValue(e).textForm());
      return list;
    }
    // A value such as false ends here too, and write turns it into null, so it does not survive a
    // round trip.
    return std::monostate{};
  }
  Json write(const Value& v) const {
    if (const auto* map = std::get_if<TextMap>(&v)) return TextMapCodec{}.write(*map);
    if (const auto* list = std::get_if<std::vector<std::string>>(&v)) return Json(*list);
    return Json();
  }
};

const auto& optionFields() {
  using O = VariationOption;
  // VariationOption::fromJson refers to these entries by position, 4 being "options", so moving or
  // adding one means changing its order list.
  static const auto fields = std::tuple{
      field("key", &O::key),
      field("name", &O::name),
      field("visible", &O::visible),
      field("variation", &O::variation),
      field("options", &O::options, OptionValues{}),
  };
  return fields;
}

// Any value, through ProductVariations.fromDynamic; never null after reading.
struct Variations {
  using Value = std::optional<ProductVariations>;
  // A missing key is passed on as JSON null, for which fromDynamic gives an empty record. Such a
  // line is then written with {"variation":[]} instead of null.
  Value read(const Json* v, Reading) const { return ProductVariations::fromDynamic(v ? *v : Json()); }
  // Null is written only for a line whose variations were never set, such as one built in code.
  Json write(const Value& v) const { return v ? v->toJson() : Json(); }
};

const auto& cartFields() {
  using C = CartModel;
  // The defaults matter further on: a missing boughtWeight becomes 0, which makes totalItemPrice
  // leave out the weight factor.
  static const auto fields = std::tuple{
      field("id", &C::id),
      field("sku", &C::sku),
      field("slug", &C::slug),
      field("image", &C::image),
      field("product_id", &C::productId),
      field("name", &C::name),
      field("special", &C::special),
      field("quantity", &C::quantity),
      field("options", &C::options, OrDefault<Any>{{}, JsonValue("false")}),
      field("price", &C::price),
      field("remove", &C::remove),
      field("originalTax", &C::originalTax),
      field("tax", &C::tax),
      field("tax_label", &C::taxLabel),
      field("tax_class", &C::taxClass),
      field("categories", &C::categories),
      field("total", &C::total),
      field("uf", &C::uf),
      field("weight", &C::weight),
      field("length", &C::length),
      field("width", &C::width),
      field("height", &C::height),
      field("boughtWeight", &C::boughtWeight, OrDefault<Real>{{}, 0.0}),
      field("uf_total", &C::ufTotal),
      field("virtual", &C::virtual_),
      field("type", &C::type),
      field("weight_unit", &C::weightUnit),
      field("dimension_unit", &C::dimensionUnit),
      field("variations", &C::variations, Variations{}),
  };
  return fields;
}

// Serves both prices, so the console line shows the value that failed but not which of the two it
// was.
void specialPriceError(const JsonValue& bad) {
  consoleLine("Here is exception at hasSpecialPrice Invalid double: " + bad.textForm());
}

}  // namespace

VariationItem VariationItem::fromJson(const Json& json) {
  return readRecord<VariationItem>("VariationItem", json, itemFields());
}
Json VariationItem::toJson() const { return writeRecord(*this, itemFields()); }

VariationOption VariationOption::fromJson(const Json& json) {
  // "options" first, then the other four.
  return readRecordInOrder<VariationOption, 4, 0, 1, 2, 3>("VariationOption", json, optionFields());
}
Json VariationOption::toJson() const { return writeRecord(*this, optionFields()); }

ProductVariations ProductVariations::fromDynamic(const Json& value) {
  ProductVariations out;
  if (!value.is_object()) return out;  // null, false, "false", numbers, texts, lists
  // The ordered object is walked in document order, which is what keeps the attributes in the
  // order their keys came.
  for (const auto& [key, entry] : value.get_ref<const Json::object_t&>()) {
    try {
      // The kind is tested along with the name: an object under "variation" falls to the next
      // branch and becomes an attribute of that name.
      if (key == "variation" && entry.is_array()) {
        ListOf<Required<Rec<VariationItem>>> list;
        // The entry is known to be a list here, so the result is dereferenced without a test. A
        // null element fails the read, as the elements are required.
        out.variation = *list.read(&entry, Reading::strict);
      } else if (entry.is_object()) {
        out.attributes.emplace_back(key, VariationOption::fromJson(entry));
      }
    } catch (const DecodingError& e) {
      // Adds the key to the error's path, so a failure inside "pa_size" is reported under
      // ".pa_size". It ends the whole read; entries already collected are lost.
      throw e.within("ProductVariations", "." + key);
    }
  }
  return out;
}

ProductVariations ProductVariations::fromDynamic(const JsonValue& value) { return fromDynamic(value.json()); }

Json ProductVariations::toJson() const {
  Json out = Json::object();
  // If a key occurs twice in attributes, it keeps its first place but takes the last option, since
  // indexing finds the entry already there.
  for (const auto& [key, option] : attributes) out[key] = option.toJson();
  Json list = Json::array();
  for (const auto& item : variation) list.push_back(item.toJson());
  out["variation"] = std::move(list);  // replaces an attribute named "variation" in its place
  return out;
}

CartModel CartModel::fromJson(const Json& json) {
  return readRecord<CartModel>("CartModel", json, cartFields());
}
Json CartModel::toJson() const { return writeRecord(*this, cartFields()); }

bool CartModel::hasSpecialPrice() const {
  if (special.isNull()) return false;
  // An empty text means there is no sale price, so it must leave before readPrice, or each
  // ordinary line would write the console line.
  if (const std::string* text = special.asString(); text && text->empty()) return false;
  const auto specialPrice = readPrice(special);
  if (!specialPrice) {
    specialPriceError(special);
    return false;
  }
  // The regular price is read only once the special one has proved readable, so a bad price on a
  // line without a special price is not reported here.
  const auto regularPrice = readPrice(price);
  if (!regularPrice) {
    specialPriceError(price);
    return false;
  }
  // Strictly below: special "8" against price "10" is a sale, "10" against "10" is not.
  return *specialPrice < *regularPrice;
}

double CartModel::totalItemPrice() const {
  const JsonValue& unit = hasSpecialPrice() ? special : price;
  const double unitPrice = readPrice(unit).value_or(0);
  // Only null becomes 1; a stored quantity of 0 stays 0 and makes the total 0.
  const double q = quantity ? static_cast<double>(*quantity) : 1.0;
  // With quantity 2, a charged price of 8 and boughtWeight 1.5 the total is 24; with boughtWeight
  // 0 or null it is 16.
  if (boughtWeight && *boughtWeight > 0) return q * unitPrice * *boughtWeight;
  return q * unitPrice;
}

// Unlike totalItemPrice, which turns an unreadable price into 0, this leaves the result empty so
// that a caller can tell it from a price of zero.
std::optional<double> CartModel::unitPrice() const { return readPrice(hasSpecialPrice() ? special : price); }

std::string CartModel::extractHtml() const { return extractImageAddress(image); }

}  // namespace till
