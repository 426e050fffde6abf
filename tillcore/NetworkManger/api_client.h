#pragma once
// ApiClient: the one way the application talks to the store's point-of-sale REST service.
// A caller builds a fresh client, calls one endpoint and drops it: the client reads the
// session token once, when it is built. Every endpoint POSTs to the store address +
// "wp-json/pos/v1/" + its path; failures arrive as ApiError (api_error.h) or as the
// record reader's DecodingError.
//
// The user id: strict endpoints take it as a number (read it with strictUserId, which fails
// before anything is sent); lenient ones take it optional (lenientUserId), and an absent id
// is left out of the body.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/category_model/category_model.h"
#include "Models/configuration_model/configuration_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/drawer_model/drawer_model.h"
#include "Models/home_model/home_list_text.h"
#include "Models/home_model/home_model.h"
#include "Models/json_value.h"
#include "Models/login_model/login_model.h"
#include "Models/order_model/order_model.h"
#include "NetworkManger/api_error.h"
#include "platform/async/task.h"

namespace till {

struct CartModel;
struct HoldData;
class ApiConnection;
struct ApiClientOptions;

using UserId = std::optional<std::int64_t>;

// The answer of "get-products-id". A list is read element by element on a worker, and of an
// element only its product id is kept: a list of a quarter million never becomes a tree, and a
// damaged one costs nothing beyond its text. An answer that is no list is kept as it came.
struct ProductIdAnswer {
  bool isList = false;
  std::vector<nlohmann::ordered_json> ids;  // each element's "product_id", in order
  // Why the list cannot be sent on (an element without a product id): ApiDecodingError's text.
  std::string refusal;
  JsonValue other;           // the answer, when it is no list
  std::size_t elements = 0;  // of the list, those without an id too
  // The list's elements, or the size of the other answer (0 for one that is no list or object).
  std::size_t count() const;
};

class ApiClient {
 public:
  // Reads the store address (installation settings), the session token (the in-memory copy
  // of the Secret Service's) and takes the current cookie jar. Fails with ApiError when the jar is not ready
  // yet, when no store address is set, or when the address is plain http to another machine.
  ApiClient();
  explicit ApiClient(const ApiClientOptions& options);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  const std::string& baseAddress() const;

  // "login"
  Task<std::optional<BaseModel>> getLoginData(std::string userName, std::string password,
                                              std::string userType);
  // "logout"
  Task<std::optional<BaseModel>> logoutUser(UserId userId);
  // "get-config"
  Task<std::optional<AppConfigurationModel>> getProductConfiguration(UserId userId);
  // "get-products": productList is the "raw_data" text (productListText).
  Task<HomeCatalogueAnswer> getHomePageData(std::int64_t userId, std::string productList);
  // "get-products-id": a list of objects with "product_id" (ProductIdAnswer).
  Task<ProductIdAnswer> getProductIdData(std::int64_t userId);
  // "get-all-categories"
  Task<std::vector<CategoryData>> getCategoryData(std::int64_t userId);
  // "get-orders": page 0 is the first.
  Task<std::vector<OrdersData>> getOrdersData(UserId userId, std::int64_t page);
  // "create-order": orderText is the JSON text of a CreateOrderInputModel. The decoded answer
  // as it came: whether it created an order is isCreatedOrderAnswer's to decide (order_model.h).
  Task<JsonValue> createOrder(UserId userId, std::string orderText);
  // "get-customers": a list of customer objects.
  Task<JsonValue> getCustomersData(std::int64_t userId, std::int64_t page);
  // "delete-customer"
  Task<JsonValue> deletePosCustomer(UserId userId, std::int64_t customerId);
  // "create-customer": fieldList is the "pos" list (createCustomerFieldList).
  Task<CreateCustomerData> getCreateCustomer(UserId userId, JsonValue fieldList);
  // "get-countries": {"countries": {code: name}}.
  Task<JsonValue> getCountriesData(UserId userId);
  // "get-states": {"states": {code: name}}.
  Task<JsonValue> getStateData(UserId userId, std::string countryCode);
  // "sync-hold-cart": the body is sent as given, nulls included (holdCart*Body).
  Task<JsonValue> syncHoldCart(JsonValue body);
  // "custom_emails": the body ({"order": ..., "logged_in_user_id": ...}) is sent as given.
  Task<JsonValue> sendOrderEmail(JsonValue body);
  // "update-order-status"
  Task<JsonValue> changeOrderStatus(std::int64_t orderId, std::string status, UserId userId);
  // "check-coupon": customer and cart are the one-element lists of the sale state.
  Task<JsonValue> getCartCouponResponse(std::string couponCode, JsonValue customer, JsonValue cart,
                                        UserId userId);
  // "create-drawer-perday": drawerText as built by drawerText().
  Task<std::optional<DrawerAmount>> getDrawerAmount(std::int64_t userId, std::string drawerText);
  // "update-manager", a multipart form; imageFile is the path of a chosen picture.
  Task<UpdateAccount> getUpdatedAccountData(std::int64_t userId, std::string firstName, std::string lastName,
                                            std::string email, std::string currentPassword,
                                            std::string newPassword, std::string confirmation,
                                            std::optional<std::string> imageFile);

 private:
  std::unique_ptr<ApiConnection> connection_;
};

// ---- Reading the stored user id ("userId", a decimal text).

// The id, or none when the text is not a decimal integer (blanks around it are allowed).
UserId lenientUserId(const std::string& text);
// The id; fails with std::invalid_argument when the text is not a decimal integer.
// The catalogue answers ("get-products-id", "get-products") are the largest the store sends:
// a store of a quarter million products answers with a few hundred megabytes.
inline constexpr std::size_t kCatalogueAnswerBytes = std::size_t{1} << 30;
ApiClientOptions catalogueClientOptions();

std::int64_t strictUserId(const std::string& text);

// ---- Building the bodies that the callers hand over.

// "raw_data" of get-products from the answer of get-products-id: each element's
// "product_id" as text, in a JSON list of {"product_id": text} joined by ", ". Fails with
// ApiDecodingError when the answer is not a list of objects that each have a product id.
std::string productListText(const JsonValue& productIds);
// The same text of the product ids of a ProductIdAnswer.
std::string productListText(const std::vector<nlohmann::ordered_json>& productIds);

// The "pos" list of create-customer: one {"name", "value"} per member of the form, in order.
JsonValue createCustomerFieldList(const CreateCustomerModel& form);

// The "drawer" text of create-drawer-perday, each value form-encoded; absent figures give
// their defaults ("0", or "0.0" for the cash and other totals).
std::string drawerText(const std::string& note, const std::optional<std::string>& openingAmount,
                       const std::optional<std::string>& totalPaid,
                       const std::optional<std::string>& totalCash,
                       const std::optional<std::string>& totalOther);

// The three bodies of sync-hold-cart; the user id also fills "cashier" (null when absent).
JsonValue holdCartInsertBody(UserId userId, const HoldData& hold, const std::vector<CartModel>& cart);
JsonValue holdCartGetBody(UserId userId);
JsonValue holdCartDeleteBody(UserId userId, std::int64_t databaseId);

}  // namespace till
