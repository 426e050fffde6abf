/*
 * Connects the cart page to the local database, the server and the sale's shared data. Reads and
 * writes of lines go through the cart helpers, and the customer comes from QuarnManager. The hold
 * and the coupon check build a request from these and hand back the decoded answer unjudged, so
 * that the caller decides what counts as success.
 */
#include "screens/pos_cart_screen/Bloc/pos_cart_repo.h"

#include <nlohmann/json.hpp>
#include <random>

#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "Models/hold_cart_model/hold_cart_model.h"
#include "NetworkManger/api_client.h"
#include "helper/extensions.h"
#include "platform/async/clock.h"
#include "platform/console.h"
#include "platform/date_format.h"

namespace till {
namespace {

std::int64_t randomCustomId() {
  // Seeded once per process and shared by all repositories that use the default draw.
  static std::mt19937 engine{std::random_device{}()};
  // Both bounds are included, which gives 10000 possible ids.
  return std::uniform_int_distribution<std::int64_t>(0, 9999)(engine);
}

}  // namespace

PosCartScreenRepoMain::PosCartScreenRepoMain(std::function<std::int64_t()> drawId)
    : drawId_(drawId ? std::move(drawId) : randomCustomId) {}

Task<std::vector<CartModel>> PosCartScreenRepoMain::getCartLines() { return readCartLines(); }

Task<std::optional<CustomersData>> PosCartScreenRepoMain::getDefaultCustomer() {
  return QuarnManager::db().getDefaultCustomer();
}

Task<std::optional<CartModel>> PosCartScreenRepoMain::addCustomProduct(CartModel line) {
  try {
    // The drawing function goes along with the line so that another id can be drawn when a stored
    // line already has this one.
    co_return co_await appendCustomLine(std::move(line), drawId_);
  } catch (const std::exception& e) {
    consoleLine(std::string("Error in fetchCacheData => ") + e.what());
    co_return std::nullopt;
  }
}

Task<JsonValue> PosCartScreenRepoMain::addToHoldCart(std::string note) {
  // The custom lines travel with the regular ones, so a hold loses nothing.
  std::vector<CartModel> lines = co_await readCartLines();
  // Date and time are formatted from this one reading, so a hold made around midnight cannot pair
  // one day's date with the next day's time.
  const std::int64_t now = clock().nowMs();
  std::optional<CustomersData> customer = co_await QuarnManager::db().getDefaultCustomer();
  HoldData hold;
  if (customer) {
    hold.id = customer->id;
    hold.cartId = customer->id;
  }
  hold.date = formatDate(now, "MMM d yyyy");
  hold.time = formatDate(now, "HH:mm:ss");
  hold.note = std::move(note);
  // The list has one entry even without a customer: a default CustomersData, with the two ids
  // above left unset.
  hold.customer = std::vector<CustomersData>{customer.value_or(CustomersData{})};
  ApiClient client;
  co_return co_await client.syncHoldCart(
      holdCartInsertBody(lenientUserId(appStoragePref().getUserId()), hold, lines));
}

// Leaves the sale unchanged; the accepted coupon is stored by PosCartScreenBloc::verifyCoupon.
Task<JsonValue> PosCartScreenRepoMain::verifyCoupon(std::string code) {
  GlobalData& data = GlobalData::data();
  ApiClient client;
  co_return co_await client.getCartCouponResponse(
      std::move(code), JsonValue(data.getCustomerDetailsBody()),
      JsonValue(data.getCartForCouponVerification(nlohmann::ordered_json::array())),
      lenientUserId(appStoragePref().getUserId()));
}

Task<void> PosCartScreenRepoMain::emptyCart() {
  // Both maps are reset before the first wait, so a handler that runs while the store is being
  // cleared already finds no coupon and no discount.
  GlobalData::data().couponData() = nlohmann::ordered_json::object();
  GlobalData::data().currentDiscount() = nlohmann::ordered_json::object();
  co_await clearStoredCart();
}

}  // namespace till
