#pragma once
// QuarnManager: the record-store façade. All offline data of the application lives in the one
// box "MyBox" (appBox), under the keys of QuarnConstants; nothing else touches that box.
//
// Values are compact JSON texts of records or record lists, except the catalogue's product-id
// list (a native list of maps) and null, which marks a cleared cart key. A key holding null
// reads like an absent key. Readers decode the whole stored text on every call and build new
// records; only the catalogue is kept as a shared decoded copy (getHomeCatalogue), and the
// cart's regular lines are decoded once per stored text (getCartProductList gives copies;
// the lines putCartProductList stored are kept as the decoded form of their own text).
//
// Failures: a reader prints its line on the console, followed by the error's text, and fails
// with that same error; bad stored data never gives a partial or default result. addBox
// prints "Exception at saving <key> : <error>" and fails. While appBox is empty (start-up has
// not opened the box), every operation fails that way.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Database/stored_catalogue.h"
#include "Models/cart_model/cart_model.h"
#include "Models/category_model/category_model.h"
#include "Models/create_order_model/create_order_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/drawer_model/drawer_model.h"
#include "Models/hold_cart_model/hold_cart_model.h"
#include "Models/home_model/home_list_text.h"
#include "Models/home_model/home_model.h"
#include "Models/json_value.h"
#include "Models/order_model/order_list.h"
#include "Models/order_model/order_model.h"
#include "Models/payment_model/payment_model.h"
#include "platform/async/task.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

// A stored value of the wrong shape: not a text where a JSON text belongs, JSON that is not a
// list or not a map, a list element that is not a map.
class StoredDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The JSON text the cart keys hold for a list of lines.
std::string cartLinesText(const std::vector<CartModel>& lines);

class QuarnManager {
 public:
  // The one instance, created at first use and never released.
  static QuarnManager& db();

  // The only write: puts the value (a text, the product-id list or null) under the key and
  // waits for it. After the offline orders and the closed drawers it also waits until the
  // box file is on disk, since those exist nowhere else.
  Task<void> addBox(QuarnValue value, std::string key);
  // Puts several values in one write: after a crash or a power cut either all of them are
  // stored or none (callers still put first what may stand alone, for a reader that does not
  // know the box's batches and would keep a leading run of them).
  // Flushes as addBox does when any key must reach the disk, unless `syncLater`: the caller
  // then calls sync() before anything that depends on the values being on disk. The keys in
  // `removed` are deleted in the same write.
  Task<void> addAll(std::vector<std::pair<std::string, QuarnValue>> entries, bool syncLater = false,
                    std::vector<std::string> removed = {});
  // Waits until every write so far is on disk.
  Task<void> sync();

  Task<std::vector<OrdersData>> getOrderList();
  // The same orders, each kept as its text inside the stored value and decoded when first
  // looked at; a list that getOrderList would refuse fails the same way.
  Task<OrderList> getCachedOrders();
  // The orders of the day as the counter last read them; empty when absent or "null".
  Task<std::vector<OrdersData>> getCounterDayOrders();
  // The countries map (code to name) as stored; an empty map when absent or "null".
  Task<JsonValue> getCountryList();
  // Where the drawer figures read the orders from; empty: the cached first page.
  using OrderSource = std::function<Task<std::vector<OrdersData>>()>;
  // The open drawer with the day's figures recomputed from the orders of today among those the
  // source gives (read only when a drawer is stored); none when no drawer is stored. "Paid"
  // and the cash and other figures are what the till kept of each order's parts
  // (orderTakings: the change handed back is not kept); "Expected" is the opening amount and
  // the cash, the drawer's content. Figures are rounded to `decimals` (the currency's); the
  // separators are the store's, to read the parts' price markup. The stored record is not
  // changed.
  Task<std::optional<CashDrawerModel>> getDrawerData(OrderSource orders = {}, int decimals = 2,
                                                     std::string decimalSep = ".",
                                                     std::string thousandSep = ",");
  Task<std::vector<DrawerAmount>> fetchClosedDrawerData();
  Task<std::optional<CustomersData>> getDefaultCustomer();
  // The id of the customer the cashier chose as the default; none when no choice is stored.
  // Fails (with its console line) when the stored value is no whole number.
  Task<std::optional<std::int64_t>> getChosenCustomerId();
  Task<std::vector<PaymentData>> getPaymentMethods();
  Task<std::vector<CartModel>> getCartCustomProductList();
  Task<std::vector<CartModel>> getCartProductList();
  // Stores the regular lines under "/cart_box_name" as cartLinesText does (failing as addBox
  // does) and keeps them as what getCartProductList gives for that stored value, so the read
  // after a change does not decode the whole cart again. The lines at the positions in
  // `changed` are read back from their own text first; the others must be as
  // getCartProductList gave them; one still equal to a stored line is put back as that line's
  // stored text instead of being encoded again. A line whose text does not read back is
  // stored all the same, and the next read decodes (and fails) as it would have. `alongside`
  // goes in the same write (the custom lines: the cart's two keys change together or not at
  // all). Only CartStore calls it.
  Task<void> putCartProductList(std::vector<CartModel> lines, std::vector<std::size_t> changed,
                                std::vector<std::pair<std::string, QuarnValue>> alongside = {});
  Task<std::vector<CustomersData>> getCustomerList();
  Task<std::vector<HoldCartDataModel>> getHoldCart();
  // The ids of the held carts restored here whose delete on the server is still to succeed
  // (a JSON list of integers); empty when absent or "null".
  Task<std::vector<std::int64_t>> getHoldCartPendingDeletes();
  Task<std::vector<CategoryData>> getCategoryPageProductList();
  // The catalogue, decoded once per stored value and shared (stored_catalogue.h).
  Task<std::shared_ptr<const StoredCatalogue>> getHomeCatalogue();
  // Stores the store's answer as the signed-in user's catalogue (its text as it came, or the
  // HomeData writer's list of the general road's records) and makes it the shared copy at
  // once. A failed write prints addBox's line and is not retried: the products come back all
  // the same, and the next read reads what the box holds.
  Task<std::shared_ptr<const StoredCatalogue>> putHomeCatalogue(HomeCatalogueAnswer answer);
  // A new list holding the stored elements (as the catalogue stored them).
  Task<QuarnValue::List> getProductIds();

  QuarnManager(const QuarnManager&) = delete;
  QuarnManager& operator=(const QuarnManager&) = delete;

 private:
  QuarnManager() = default;
};

}  // namespace till
