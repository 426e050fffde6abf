// The stored cart: merge, removal, variation matching and the queued reads and writes of the
// two cart keys.

#include <nlohmann/json.hpp>
#include <numeric>

#include "AppConstants/notify_topics.h"
#include "Database/cart_store.h"
#include "Database/notification_center.h"
#include "Database/quarn_database_manager.h"
#include "Models/home_model/home_model.h"
#include "Models/price_text/price_text.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/exception_message.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kMergeFailure = "Exception while adding data to cart ";

// A failure of the merge that the caller sees only as false.
struct CartLineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// `changed`: the positions of the lines that getCartProductList did not give as they are.
Task<void> storeRegular(std::vector<CartModel> lines, std::vector<std::size_t> changed) {
  co_await CartStore::putRegular(std::move(lines), std::move(changed));
}

Task<void> storeCustom(const std::vector<CartModel>& lines) { co_await CartStore::putCustom(lines); }

// The options' var_id as text (a var_id may be stored as a number); none without one.
std::optional<std::string> varIdOf(const JsonValue& options) {
  if (!options.isObject()) return std::nullopt;
  auto it = options.json().find("var_id");
  if (it == options.json().end() || it->is_null()) return std::nullopt;
  return JsonValue(*it).textForm();
}

// Lines without an original tax appear as null, so positions in the logged list match positions in
// the cart.
std::string originalTaxList(const std::vector<CartModel>& lines) {
  Json list = Json::array();
  for (const CartModel& line : lines) list.push_back(line.originalTax ? Json(*line.originalTax) : Json());
  return toJsonText(list);
}

// Steps 2 and 3 of the merge: what the line needs of itself before it meets the stored cart.
void completeLine(CartModel& line) {
  // Only a quantity that is present is checked; a missing one passes here and is dealt with by the
  // merge.
  if (line.quantity && *line.quantity < 1) {
    throw CartLineError("The quantity must be a whole number of at least 1, not " +
                        std::to_string(*line.quantity));
  }
  // The price is checked before it is copied into uf and the totals below, so a bad price cannot
  // spread to them.
  if (!readPrice(line.price)) throw CartLineError("The line has no valid price: " + line.price.textForm());
  if (!line.id) line.id = line.productId;
  if (line.remove.isNull() && line.productId) line.remove = JsonValue(*line.productId);
  if (line.uf.isNull()) line.uf = line.price;
  // A price sent as a JSON number is taken by its text form.
  if (!line.price.isNull()) {
    // Only missing totals are filled in; those the caller has set are kept.
    if (!line.total) line.total = line.price.textForm();
    if (!line.ufTotal) line.ufTotal = line.price.textForm();
  }
  if (!line.virtual_) line.virtual_ = false;
  if (!line.taxClass) line.taxClass = "";
  // A weight of 0.0 means none was given: getCartTax counts it as 1, and setQuantity does not let
  // it overwrite a stored weight.
  if (!line.boughtWeight) line.boughtWeight = 0.0;
  if (line.type == "variable") {
    if (line.variations && !line.variations->variation.empty()) {
      // A match replaces the options altogether with the variation's own attributes, var_id and
      // var_sku. The merge depends on that var_id to recognise the same variation later. Without a
      // match the options stay as they came.
      if (std::optional<VariationItem> v = getMatchingVariation(line)) {
        line.originalTax = v->originalTax;
        consoleLine("original Tax: " + shortestText(v->originalTax));
        Json options = Json::object();
        options["var_attr"] = Json::object();
        for (const auto& [key, value] : v->varAttr.entries) options["var_attr"][key] = value;
        options["var_id"] = v->varId;
        options["var_sku"] = v->varSku;
        line.options = JsonValue(std::move(options));
      }
    }
    // Without a chosen variation there is no way to tell two variations apart.
    if (!line.options.isObject())
      throw CartLineError("A variable line needs its chosen variation in \"options\"");
  }
}

// The quantity is replaced, not added: a stored 2 merged with 3 becomes 3. The stored weight
// changes only when the new line brings one above 0.
void setQuantity(CartModel& stored, const CartModel& line) {
  stored.quantity = line.quantity;
  if (line.boughtWeight && *line.boughtWeight > 0) stored.boughtWeight = line.boughtWeight;
}

// Reads the stored lists, changes one of them and writes it back. It has to run as a cartQueue
// job, since another writer between the read and the write would have its change overwritten. A
// failure is logged and becomes false, with no exception reaching the caller.
Task<bool> mergeQueued(CartModel line) {
  try {
    std::vector<CartModel> regular = co_await QuarnManager::db().getCartProductList();
    std::vector<CartModel> custom = co_await QuarnManager::db().getCartCustomProductList();
    // Custom lines live in a list of their own and are matched by productId there, so the regular
    // list is neither searched nor written.
    if (line.type == "custom") {
      auto same = std::find_if(custom.begin(), custom.end(),
                               [&](const CartModel& c) { return c.productId == line.productId; });
      if (same == custom.end()) {
        custom.push_back(line);
      } else {
        setQuantity(*same, line);
      }
      consoleLine("customCartData tax: " + originalTaxList(custom));
      co_await storeCustom(custom);
      co_return true;
    }
    auto sameProduct = std::find_if(regular.begin(), regular.end(),
                                    [&](const CartModel& c) { return c.productId == line.productId; });
    std::vector<std::size_t> changed;
    if (sameProduct == regular.end()) {
      // The size is taken before push_back, which makes it the index the new line is about to get:
      // with two stored lines the new one is at 2.
      changed.push_back(regular.size());
      regular.push_back(line);
    } else if (line.type == "variable") {
      // The product is already in the cart, but perhaps as another variation. Only an equal var_id
      // makes it the same line, so a small and a large of one product remain two lines.
      const std::optional<std::string> varId = varIdOf(line.options);
      auto sameVariation = std::find_if(regular.begin(), regular.end(), [&](const CartModel& c) {
        // The test of varId matters because two empty optionals compare equal; without it, lines
        // lacking a var_id would be taken for one another.
        return c.type == "variable" && varId && varIdOf(c.options) == varId;
      });
      if (sameVariation == regular.end()) {
        changed.push_back(regular.size());
        regular.push_back(line);
      } else {
        // Thrown before the stored line is touched; otherwise a missing quantity would wipe the
        // stored one.
        if (!line.quantity) throw CartLineError("A variable line merged again needs its quantity");
        changed.push_back(static_cast<std::size_t>(sameVariation - regular.begin()));
        sameVariation->quantity = line.quantity;
      }
    } else {
      changed.push_back(static_cast<std::size_t>(sameProduct - regular.begin()));
      setQuantity(*sameProduct, line);
    }
    // Logged before the store call, because the list is moved away there and cannot be read
    // afterwards.
    consoleLine("CartData tax: " + originalTaxList(regular));
    co_await storeRegular(std::move(regular), std::move(changed));
    co_return true;
  } catch (const std::exception& e) {
    consoleLine(std::string(kMergeFailure) + e.what());
    co_return false;
  }
}

// Takes out the lines matching the reference and writes both lists back together. Like mergeQueued
// it belongs in a cartQueue job, and it reports an exception as false.
Task<bool> removeQueued(CartItemRef item) {
  try {
    std::vector<CartModel> regular = co_await QuarnManager::db().getCartProductList();
    std::vector<CartModel> custom = co_await QuarnManager::db().getCartCustomProductList();
    if (item.type == "variable") {
      const std::optional<std::string> varId = varIdOf(item.options);
      // Matches by var_id alone, so other variations of the product stay in the cart. A reference
      // without a var_id removes nothing.
      std::erase_if(regular, [&](const CartModel& c) {
        return c.type == "variable" && varId && varIdOf(c.options) == varId;
      });
    } else if (item.type == "custom") {
      std::erase_if(custom, [&](const CartModel& c) { return c.productId == item.productId; });
    } else {
      std::erase_if(regular, [&](const CartModel& c) { return c.productId == item.productId; });
    }
    NotifyCenter::instance().post(topics::kNotifyCartCleared);
    // The list of changed positions is empty because lines were only erased; those left are just
    // as getCartProductList gave them.
    co_await CartStore::replace(std::move(regular), {}, std::move(custom));
    co_return true;
  } catch (const std::exception& e) {
    consoleLine(std::string(kMergeFailure) + e.what());
    co_return false;
  }
}

}  // namespace

// One queue is shared by the reads and writes in these functions, which keeps each
// read-change-write together. It is allocated once and not deleted, so it is still there while
// other static objects are destroyed at exit.
SerialQueue& cartQueue() {
  static auto* queue = new SerialQueue();
  return *queue;
}

CartItemRef cartItemRef(const CartModel& line) {
  return CartItemRef{line.type, line.productId, line.options};
}

CartItemRef cartItemRef(const HomeData& product) {
  return CartItemRef{product.type, product.productId, product.options};
}

// Completes the caller's own line before anything is queued, so the filled-in id, totals and
// options are visible to the caller at once, even if the later merge fails. A line that cannot be
// completed gives false without entering the queue.
Task<bool> addDataToCart(CartModel& line) {
  try {
    completeLine(line);
  } catch (const std::exception& e) {
    consoleLine(std::string(kMergeFailure) + e.what());
    return ready(false);
  }
  // The job holds a copy because it may run after the caller's reference has gone; later changes
  // to the caller's line do not reach the stored cart.
  return cartQueue().run([copy = line]() { return mergeQueued(copy); });
}

Task<bool> removeItemFromCart(CartItemRef item) {
  return cartQueue().run([item = std::move(item)]() { return removeQueued(item); });
}

// Tries the var_id first and then the chosen attributes. An unknown var_id is no failure; it falls
// through to the attributes. Returns a copy, or nothing if no variation fits.
std::optional<VariationItem> getMatchingVariation(const CartModel& line) {
  if (!line.variations || line.variations->variation.empty()) return std::nullopt;
  if (!line.options.isObject()) return std::nullopt;
  const std::vector<VariationItem>& variations = line.variations->variation;
  // A var_id the product has names its variation outright.
  if (std::optional<std::string> varId = varIdOf(line.options)) {
    for (const VariationItem& v : variations) {
      if (v.varId == *varId) return v;
    }
  }
  auto attr = line.options.json().find("var_attr");
  if (attr == line.options.json().end() || !attr->is_object()) return std::nullopt;
  // Names and values are lower-cased once here, so "Color: Red" finds "color: red" below. Values
  // that are not strings are compared by their text form.
  std::vector<std::pair<std::string, std::string>> chosen;
  for (const auto& [key, value] : attr->items()) {
    chosen.emplace_back(toLowerText(key), toLowerText(value.is_string() ? value.get<std::string>()
                                                                        : JsonValue(value).textForm()));
  }
  // Each chosen attribute must occur in the variation, while further attributes of the variation
  // are ignored. If several fit, the first in the product's order wins.
  for (const VariationItem& v : variations) {
    bool all = true;
    for (const auto& [key, value] : chosen) {
      bool found = false;
      for (const auto& [k, val] : v.varAttr.entries) {
        if (toLowerText(k) == key && toLowerText(val) == value) {
          found = true;
          break;
        }
      }
      if (!found) {
        all = false;
        break;
      }
    }
    if (all) return v;
  }
  return std::nullopt;
}

// Both lists are read in one job, so no queued write can fall between them. Regular lines come
// first, custom ones after.
Task<std::vector<CartModel>> readCartLines() {
  return cartQueue().run([]() -> Task<std::vector<CartModel>> {
    std::vector<CartModel> lines = co_await QuarnManager::db().getCartProductList();
    std::vector<CartModel> custom = co_await QuarnManager::db().getCartCustomProductList();
    lines.insert(lines.end(), custom.begin(), custom.end());
    co_return lines;
  });
}

Task<void> clearStoredCart() {
  return cartQueue().run([]() -> Task<void> { co_await CartStore::empty(); });
}

namespace {

// Lets a read failure through to its caller, which must not mistake an unreadable cart for an
// empty one.
Task<bool> storedCartHasLines() {
  std::vector<CartModel> lines = co_await QuarnManager::db().getCartProductList();
  std::vector<CartModel> custom = co_await QuarnManager::db().getCartCustomProductList();
  co_return !lines.empty() || !custom.empty();
}

}  // namespace

// Returns true only when the cart was emptied. The check and the emptying share one job, so a line
// added through the queue cannot slip in between and be lost.
Task<bool> emptyStoredCart(bool keepCartWithLines) {
  return cartQueue().run([keepCartWithLines]() -> Task<bool> {
    if (keepCartWithLines) {
      // settle hands the failure over as a value. On failure hasLines must not be dereferenced, so
      // that branch returns first.
      auto [hasLines, failure] = co_await settle(storedCartHasLines());
      if (failure) {
        consoleLine("The stored cart cannot be read, so it is kept: " +
                    exceptionMessage(failure, "unknown error"));
        co_return false;
      }
      if (*hasLines) co_return false;
    }
    co_await CartStore::empty();
    co_return true;
  });
}

// Splits the lines by type into the two stored lists, keeping their order within each. This
// happens before queuing, so the job does not depend on the caller's vector.
Task<void> replaceStoredCart(const std::vector<CartModel>& lines) {
  std::vector<CartModel> regular;
  std::vector<CartModel> custom;
  for (const CartModel& line : lines) (line.type == "custom" ? custom : regular).push_back(line);
  return cartQueue().run([regular = std::move(regular), custom = std::move(custom)]() -> Task<void> {
    // Marks each regular line as changed, since these come from the caller and not from the stored
    // list: three lines give positions 0, 1 and 2.
    std::vector<std::size_t> all(regular.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    co_await CartStore::replace(regular, std::move(all), custom);
  });
}

// Adds the line without looking for an equal one to merge with. With drawId given, a productId
// already in use is replaced by a drawn one; with an empty function the ids stay as they are and
// the regular list is not read. The returned line carries the final ids, which may differ from
// those passed in.
Task<CartModel> appendCustomLine(CartModel line, std::function<std::int64_t()> drawId) {
  return cartQueue().run([line = std::move(line), drawId = std::move(drawId)]() mutable -> Task<CartModel> {
    std::vector<CartModel> regular;
    if (drawId) regular = co_await QuarnManager::db().getCartProductList();
    std::vector<CartModel> custom = co_await QuarnManager::db().getCartCustomProductList();
    consoleLine("old customCartData: " + std::to_string(custom.size()));
    if (drawId) {
      // An id counts as used if any line of either list has it as productId or as id.
      auto used = [&](std::int64_t id) {
        auto has = [id](const CartModel& c) { return c.productId == id || c.id == id; };
        return std::any_of(regular.begin(), regular.end(), has) ||
               std::any_of(custom.begin(), custom.end(), has);
      };
      // Draws until an id is free, so drawId has to give differing values. A line without a
      // productId skips the loop.
      while (line.productId && used(*line.productId)) {
        const std::int64_t id = drawId();
        std::string rest;
        if (const std::string* remove = line.remove.asString()) {
          if (auto dash = remove->find('-'); dash != std::string::npos) rest = remove->substr(dash);
        }
        line.id = line.productId = id;
        // The part from the dash on is kept behind the new id: "15-3" with a drawn 42 becomes
        // "42-3". A remove value without a dash is left alone.
        if (!rest.empty()) line.remove = JsonValue(std::to_string(id) + rest);
      }
    }
    custom.push_back(line);
    co_await storeCustom(custom);
    consoleLine("new customCartData: " + std::to_string(custom.size()));
    co_return line;
  });
}

}  // namespace till
