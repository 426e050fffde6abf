/*
 * Sends the till's requests to the store's service over one connection and turns the answers into
 * records, lists or raw JSON. An endpoint builds its body, gives it to the connection, waits, and
 * passes the answer to a `result` reader. The two product lists go another way: a callback reads
 * their text on a worker, and the parsed tree is used when that gave no result. Creating a client
 * needs the cookie jar and an acceptable store address first, and throws ApiError without them.
 * The free functions at the end prepare user ids, id lists and bodies that callers pass in.
 */
#include "NetworkManger/api_client.h"

#include <glib.h>

#include <atomic>
#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Models/cart_model/cart_model.h"
#include "Models/hold_cart_model/hold_cart_model.h"
#include "Models/home_model/home_list_text.h"
#include "NetworkManger/api_connection.h"
#include "helper/pos_cookies_manager.h"
#include "platform/ascii_text.h"
#include "platform/async/worker.h"
#include "platform/http/http_session.h"
#include "platform/installation_settings.h"
#include "platform/json_text.h"
#include "platform/secrets/session_token.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;
// Joined to the store address as it stands, so the slash before it has to come from that address.
constexpr const char* kServicePath = "wp-json/pos/v1/";
// Shared by both product id readings and by productListText, so that a missing id is reported in
// the same words.
constexpr const char* kNoProductIdText = "An entry of the product ids has no product id.";

// Adds "logged_in_user_id" when the id is known (a lenient reading left it out otherwise).
void putUserId(Json& body, const UserId& userId) {
  if (userId) body["logged_in_user_id"] = *userId;
}

// For the hold-cart bodies, which keep the key and send null for an unknown id, where putUserId
// leaves the key out.
Json userIdOrNull(const UserId& userId) { return userId ? Json(*userId) : Json(nullptr); }

bool isLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  return host.rfind("127.", 0) == 0 && g_hostname_is_ip_address(host.c_str());
}

// The token and cookies must not travel in clear to another machine.
std::string checkedBaseAddress(const std::string& storeUrl) {
  if (storeUrl.empty())
    throw ApiError(ApiErrorKind::other, "No store address is set in the installation settings.");
  GUri* uri = g_uri_parse(storeUrl.c_str(), G_URI_FLAGS_NONE, nullptr);
  // A text can parse as a URI and still have no host, so the parsed URI may exist on this path and
  // has to be released before the throw.
  if (!uri || !g_uri_get_host(uri)) {
    if (uri) g_uri_unref(uri);
    throw ApiError(ApiErrorKind::other, "The store address in the installation settings is not valid.");
  }
  // Scheme and host are copied before the unref, because the getters return pointers into the URI
  // object.
  std::string scheme = asciiLower(g_uri_get_scheme(uri));
  std::string host = g_uri_get_host(uri);
  g_uri_unref(uri);
  // Plain http is accepted for this machine alone; any scheme other than these two is refused even
  // for a loopback host.
  if (scheme != "https" && !(scheme == "http" && isLoopback(host))) {
    throw ApiError(ApiErrorKind::other, "The store address must use https.");
  }
  return storeUrl + kServicePath;
}

// Gathers what a connection needs, at the moment the client is made: cookie jar, store address and
// session token. The address is checked before the token is read, so a refused address ends the
// call without touching the token.
std::unique_ptr<ApiConnection> connect(const ApiClientOptions& options) {
  auto jar = PosCookies::cookie().zqPosAppCookies;
  if (!jar) throw ApiError(ApiErrorKind::other, "The cookie jar is not ready yet.");
  std::string base = checkedBaseAddress(readInstallationSettings().storeUrl);
  return std::make_unique<ApiConnection>(std::move(base), SessionToken::shared().value(), std::move(jar),
                                         options);
}

// The part after the last slash: "/home/till/me.png" gives "me.png", and a path without a slash is
// its own file name.
std::string fileNameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string readImage(const std::string& path) {
  gchar* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &data, &size, &error)) {
    // The message is copied first, since freeing the error frees its text too.
    std::string text = error->message;
    g_error_free(error);
    throw ApiError(ApiErrorKind::other, "Cannot read the picture: " + text);
  }
  // The length is passed on because picture data may hold zero bytes, at which a plain C string
  // would end.
  std::string bytes(data, size);
  g_free(data);
  return bytes;
}

// The general road of a catalogue list: the records and the faults the whole text's tree would
// give (the text's own fault first, then a product without an id, then the first element that
// is no record), read one element at a time, each by the list reader where it is sure of it.
std::vector<HomeData> catalogueRecords(std::string_view text) {
  // The whole text is checked before any element is looked at, so a syntax fault near the end is
  // reported ahead of a missing id near the start.
  try {
    checkJsonText(text, failsOnANumberBeyondADouble);
  } catch (const JsonTextError& e) {
    throw ApiDecodingError(std::string("The answer cannot be decoded: ") + e.what());
  }
  // The walk is run twice over the same text: once for the ids, once for the records. Text that is
  // not a list already fails in the first walk.
  const auto eachElement = [&](const std::function<void(std::string_view)>& each) {
    if (!forEachJsonListElement(text, kMaxJsonDepth, [&](std::string_view e, std::size_t) { each(e); }))
      throw ApiDecodingError("The answer is not a JSON array.");
  };
  // This pass only looks for missing ids and keeps no record. Elements that are not objects are
  // skipped here and refused in the second pass: for a list with a number first and a product
  // without an id second, the missing id is the error given.
  eachElement([](std::string_view e) {
    if (e.front() != '{') return;
    if (std::optional<HomeData> sure = readHomeListElementIfSure(e, HomeListKeeps::nothing)) {
      if (!sure->productId) throw ProductWithoutIdError();
      return;
    }
    // requireProductIds takes a list, so the single element is wrapped in one. This is the slower
    // way, for elements the list reader is not sure of.
    Json one = Json::array();
    one.push_back(parseJsonText(e));
    requireProductIds(one);
  });
  std::vector<HomeData> records;
  // By now every object has passed the id check, so what can still fail is an element that is no
  // object or one that cannot be read as a record.
  eachElement([&](std::string_view e) {
    if (e.front() != '{') throw ApiDecodingError("An element of the answer is not a JSON object.");
    records.push_back(readHomeListElement(e));
  });
  return records;
}

}  // namespace

ApiClient::ApiClient() : ApiClient(ApiClientOptions{}) {}
// The connection is made in the initializer, so an ApiError from connect() leaves no client
// behind.
ApiClient::ApiClient(const ApiClientOptions& options) : connection_(connect(options)) {}
ApiClient::~ApiClient() = default;

const std::string& ApiClient::baseAddress() const { return connection_->baseAddress(); }

// Each endpoint takes the request's task first: the task owns what it needs, so nothing
// of the client is touched after the answer arrives.

Task<std::optional<BaseModel>> ApiClient::getLoginData(std::string userName, std::string password,
                                                       std::string userType) {
  Json body = Json::object();
  body["username"] = userName;
  body["password"] = password;
  body["user_type"] = userType;
  auto request = connection_->postJson("login", body);
  co_return result::recordOrAbsent(co_await std::move(request), &BaseModel::fromJson);
}

// An unknown user id does not stop the logout: the request goes out without that key.
Task<std::optional<BaseModel>> ApiClient::logoutUser(UserId userId) {
  Json body = Json::object();
  putUserId(body, userId);
  auto request = connection_->postJson("logout", body);
  co_return result::recordOrAbsent(co_await std::move(request), &BaseModel::fromJson);
}

Task<std::optional<AppConfigurationModel>> ApiClient::getProductConfiguration(UserId userId) {
  Json body = Json::object();
  putUserId(body, userId);
  auto request = connection_->postJson("get-config", body);
  co_return result::recordOrAbsent(co_await std::move(request), &AppConfigurationModel::fromJson);
}

// The answer holds either the list's text or its records, and `count` is set in both cases.
// Building the body, reading the list and, for a large answer, converting the tree are all kept
// off the loop.
Task<HomeCatalogueAnswer> ApiClient::getHomePageData(std::int64_t userId, std::string productList) {
  // The id list of a quarter million products is a few megabytes of text to escape.
  Task<std::string> writing = onWorker<std::string>([userId, list = std::move(productList)] {
    Json body = Json::object();
    body["logged_in_user_id"] = userId;
    // The list travels as a JSON string and not as a nested array, so its quotes are escaped when
    // the body is written.
    body["raw_data"] = list;
    return ApiConnection::bodyText(body);
  });
  std::string bodyText = co_await std::move(writing);
  // Filled on a worker while this waits: the reader owns it with this frame. A text the list
  // reader reads whole is kept as it came; any other list takes the general road element by
  // element.
  auto read = std::make_shared<HomeCatalogueAnswer>();
  auto request =
      connection_->postJsonReadingList("get-products", std::move(bodyText), [read](std::string& text) {
        // Atomic, so that the visitor may count from more than one thread at once.
        std::atomic<std::size_t> count = 0;
        // Here the records are only counted and then dropped. If the visit returns false, its
        // partial count is discarded with the local variable and catalogueRecords starts again
        // from the untouched text.
        if (visitHomeListText(
                text, ProductIds::required, [&](std::size_t, ListElementSpan, HomeData&) { ++count; }, {},
                HomeListKeeps::nothing)) {
          // The text is moved only after a complete visit, since catalogueRecords still needs it
          // when the visit fails.
          read->text = std::move(text);
          read->count = count;
          return true;
        }
        read->records = catalogueRecords(text);
        read->count = read->records->size();
        return true;
      });
  // The try block covers the wait as well as the reading below, so a missing id found by the
  // callback and one found in the tree are handled alike.
  try {
    // Held by a shared pointer so that the closure below can keep the answer alive on the worker.
    auto answer = std::make_shared<ApiAnswer>(co_await std::move(request));
    // The callback either fills one of these two or throws. With neither set, the answer has to be
    // read from its parsed tree.
    if (!read->text.empty() || read->records) co_return std::move(*read);
    auto general = [answer] {
      // The ids are checked before any record is built, in the same order as in catalogueRecords,
      // so both ways report the same fault first.
      requireProductIds(answer->data.json());
      HomeCatalogueAnswer out;
      out.records = result::listOf(*answer, &HomeData::fromJson);
      out.count = out.records->size();
      answer->data = JsonValue();  // the tree goes where it was read
      return out;
    };
    // An answer of exactly the limit is still read here; only a larger one is worth the trip to a
    // worker.
    if (answer->bodyBytes <= kOffLoopAnswerBytes) co_return general();
    Task<HomeCatalogueAnswer> reading = onWorker<HomeCatalogueAnswer>(std::move(general));
    co_return co_await std::move(reading);
  } catch (const ProductWithoutIdError& e) {
    // Turned into the decoding error that the other unreadable answers give, so callers need not
    // know the internal type.
    throw ApiDecodingError(e.what());
  }
}

Task<ProductIdAnswer> ApiClient::getProductIdData(std::int64_t userId) {
  Json body = Json::object();
  body["logged_in_user_id"] = userId;
  // Filled on a worker while this waits, as the catalogue's answer is.
  auto read = std::make_shared<ProductIdAnswer>();
  auto request = connection_->postJsonReadingList(
      "get-products-id", ApiConnection::bodyText(body), [read](std::string& text) {
        // Filled locally and moved to `read` only after a complete walk, so that a failed one
        // leaves `isList` false and the tree is used instead.
        ProductIdAnswer out;
        out.isList = true;
        // Every element is read, also after one without an id: a text that is no JSON fails as
        // the whole text's reading would, whatever comes before the fault.
        try {
          const bool shaped =
              forEachJsonListElement(text, kMaxJsonDepth - 1, [&](std::string_view e, std::size_t) {
                Json element = parseJsonText(e);
                ++out.elements;
                const auto id = element.is_object() ? element.find("product_id") : element.end();
                // The end check has to come before the null check, because an end iterator must
                // not be dereferenced.
                if (!element.is_object() || id == element.end() || id->is_null()) {
                  if (out.refusal.empty()) out.refusal = kNoProductIdText;
                  // One element without an id refuses the whole list, so the ids gathered so far
                  // are dropped and their memory is given back. Of three elements with the second
                  // lacking its id, the result has `elements` 3, no ids and a refusal.
                  out.ids.clear();
                  out.ids.shrink_to_fit();
                }
                // The refusal test also protects the dereference: an element without an id has set
                // the refusal just above, so `id` is a real entry whenever this line uses it.
                // Moving it out is fine because the element is local to this call.
                if (out.refusal.empty()) out.ids.push_back(std::move(*id));
              });
          if (!shaped) return false;
        } catch (const JsonTextError&) {
          return false;  // the general road names the fault
        }
        *read = std::move(out);
        return true;
      });
  ApiAnswer answer = co_await std::move(request);
  // `isList` is set only by a complete walk, so it tells whether the callback's result can be
  // used.
  if (read->isList) co_return std::move(*read);
  ProductIdAnswer other;
  other.isList = answer.data.isArray();
  if (other.isList) {
    // A list the walk above does not take (the general road read it whole): the same reading.
    other.elements = answer.data.json().size();
    for (const Json& element : answer.data.json()) {
      const auto id = element.is_object() ? element.find("product_id") : element.end();
      if (!element.is_object() || id == element.end() || id->is_null()) {
        other.refusal = kNoProductIdText;
        other.ids.clear();
        // Stopping early is enough here: the text has already been parsed whole and `elements` was
        // taken from the list's size before the loop.
        break;
      }
      other.ids.push_back(*id);
    }
  } else {
    // An answer that is no list is handed on unread, for the caller to interpret.
    other.other = std::move(answer.data);
  }
  co_return other;
}

Task<std::vector<CategoryData>> ApiClient::getCategoryData(std::int64_t userId) {
  Json body = Json::object();
  body["logged_in_user_id"] = userId;
  auto request = connection_->postJson("get-all-categories", body);
  co_return result::listOf(co_await std::move(request), &CategoryData::fromJson);
}

Task<std::vector<OrdersData>> ApiClient::getOrdersData(UserId userId, std::int64_t page) {
  Json body = Json::object();
  putUserId(body, userId);
  body["page"] = page;
  auto request = connection_->postJson("get-orders", body);
  // Moved out of the request: no share of a large page's tree is left to be freed on the loop.
  auto answer = std::make_shared<ApiAnswer>(co_await std::move(request));
  // The size of the body decides, not the number of orders, and the limit itself still counts as
  // small.
  if (answer->bodyBytes <= kOffLoopAnswerBytes) co_return result::listOf(*answer, &OrdersData::fromJson);
  // A large page's records are built by a worker: the loop only takes the list.
  Task<std::vector<OrdersData>> read = onWorker<std::vector<OrdersData>>([answer] {
    std::vector<OrdersData> orders = result::listOf(*answer, &OrdersData::fromJson);
    answer->data = JsonValue();  // the tree is freed here too, not on the loop
    return orders;
  });
  co_return co_await std::move(read);  // moved out: a copy of a large page would stop the loop
}

Task<JsonValue> ApiClient::createOrder(UserId userId, std::string orderText) {
  Json body = Json::object();
  putUserId(body, userId);
  // The order is sent as text inside a string field, so it has to be serialized by the caller.
  body["data"] = orderText;
  auto request = connection_->postJson("create-order", body);
  // Left raw because createdOrderId and readCreatedOrder work on the raw answer, which can prove
  // that an order exists even when the order reader would refuse it.
  co_return result::raw(co_await std::move(request));
}

Task<JsonValue> ApiClient::getCustomersData(std::int64_t userId, std::int64_t page) {
  Json body = Json::object();
  body["logged_in_user_id"] = userId;
  body["page"] = page;
  auto request = connection_->postJson("get-customers", body);
  co_return result::raw(co_await std::move(request));
}

Task<JsonValue> ApiClient::deletePosCustomer(UserId userId, std::int64_t customerId) {
  Json body = Json::object();
  putUserId(body, userId);
  body["customer"] = customerId;
  auto request = connection_->postJson("delete-customer", body);
  co_return result::raw(co_await std::move(request));
}

Task<CreateCustomerData> ApiClient::getCreateCustomer(UserId userId, JsonValue fieldList) {
  Json body = Json::object();
  putUserId(body, userId);
  // Expects the list of name and value pairs that createCustomerFieldList makes.
  body["pos"] = fieldList.json();
  auto request = connection_->postJson("create-customer", body);
  co_return result::record(co_await std::move(request), &CreateCustomerData::fromJson);
}

Task<JsonValue> ApiClient::getCountriesData(UserId userId) {
  Json body = Json::object();
  putUserId(body, userId);
  auto request = connection_->postJson("get-countries", body);
  co_return result::raw(co_await std::move(request));
}

Task<JsonValue> ApiClient::getStateData(UserId userId, std::string countryCode) {
  Json body = Json::object();
  putUserId(body, userId);
  body["country_code"] = countryCode;
  auto request = connection_->postJson("get-states", body);
  co_return result::raw(co_await std::move(request));
}

Task<JsonValue> ApiClient::syncHoldCart(JsonValue body) {
  // The body goes out unchanged, so user id and action must already be in it. The three
  // holdCart...Body functions build such bodies, which lets one endpoint serve insert, get and
  // delete.
  auto request = connection_->postJson("sync-hold-cart", body.json());
  co_return result::raw(co_await std::move(request));
}

Task<JsonValue> ApiClient::sendOrderEmail(JsonValue body) {
  // Nothing is added to the caller's body, not even the user id.
  auto request = connection_->postJson("custom_emails", body.json());
  co_return result::raw(co_await std::move(request));
}

Task<JsonValue> ApiClient::changeOrderStatus(std::int64_t orderId, std::string status, UserId userId) {
  Json body = Json::object();
  body["order_id"] = orderId;
  body["order_status"] = status;
  putUserId(body, userId);
  auto request = connection_->postJson("update-order-status", body);
  co_return result::raw(co_await std::move(request));
}

Task<JsonValue> ApiClient::getCartCouponResponse(std::string couponCode, JsonValue customer, JsonValue cart,
                                                 UserId userId) {
  Json body = Json::object();
  body["coupon_code"] = couponCode;
  // Customer and cart are nested as JSON values here, unlike the order text of createOrder.
  body["customer"] = customer.json();
  body["cart"] = cart.json();
  putUserId(body, userId);
  auto request = connection_->postJson("check-coupon", body);
  co_return result::raw(co_await std::move(request));
}

Task<std::optional<DrawerAmount>> ApiClient::getDrawerAmount(std::int64_t userId, std::string drawerText) {
  Json body = Json::object();
  body["logged_in_user_id"] = userId;
  // A form-encoded text within a JSON field, in the form drawerText() gives.
  body["drawer"] = drawerText;
  auto request = connection_->postJson("create-drawer-perday", body);
  co_return result::recordOrAbsent(co_await std::move(request), &DrawerAmount::fromJson);
}

Task<UpdateAccount> ApiClient::getUpdatedAccountData(std::int64_t userId, std::string firstName,
                                                     std::string lastName, std::string email,
                                                     std::string currentPassword, std::string newPassword,
                                                     std::string confirmation,
                                                     std::optional<std::string> imageFile) {
  // The text fields carry no file name and no media type; only the picture part below has both.
  // The user id is written in decimal because form parts are text.
  std::vector<http::FormPart> parts = {
      {"logged_in_user_id", std::to_string(userId), std::nullopt, ""},
      {"pos-user-fname", firstName, std::nullopt, ""},
      {"pos-user-lname", lastName, std::nullopt, ""},
      {"pos-user-email", email, std::nullopt, ""},
      {"pos-user-ppwd", currentPassword, std::nullopt, ""},
      {"pos-user-npwd", newPassword, std::nullopt, ""},
      {"pos-user-cpwd", confirmation, std::nullopt, ""},
  };
  // Without a chosen picture the part is left out altogether. The file is read before the request
  // is made, so an unreadable picture fails the call with nothing sent.
  if (imageFile) {
    // Only the bare name is sent, which keeps the local folder path out of the form.
    std::string name = fileNameOf(*imageFile);
    parts.push_back(
        {"pos-user-profile-image", readImage(*imageFile), name, http::mediaTypeForFileName(name)});
  }
  auto request = connection_->postForm("update-manager", parts);
  co_return result::record(co_await std::move(request), &UpdateAccount::fromJson);
}

// Accepts a whole number with blanks around it and one leading plus: " +42 " gives 42. Blank text,
// "12a", "++5" and numbers beyond 64 bits give no id instead of an error.
UserId lenientUserId(const std::string& text) {
  auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  auto e = text.find_last_not_of(" \t\r\n");
  std::string_view digits(text.data() + b, e - b + 1);
  // std::from_chars does not accept a plus sign, so it is removed first.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty() || digits[0] == '+') return std::nullopt;
  std::int64_t value = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Both tests are needed: the error code catches overflow and text without digits, while the end
  // pointer catches leftovers, as in "12a", where parsing stops after 12 without an error.
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The default options with only the answer size limit changed, for a client that fetches the
// catalogue.
ApiClientOptions catalogueClientOptions() {
  ApiClientOptions options;
  options.maxAnswerBytes = kCatalogueAnswerBytes;
  return options;
}

// Accepts exactly what lenientUserId accepts, but throws where that one returns nothing, for calls
// that cannot go out without an id.
std::int64_t strictUserId(const std::string& text) {
  if (auto id = lenientUserId(text)) return *id;
  throw std::invalid_argument("The stored user id is not a whole number.");
}

namespace {

// One {"product_id": text} of the list, after the ones before it.
void appendProductId(std::string& out, const Json& id, bool first) {
  Json item = Json::object();
  // The text form makes numeric and textual ids look alike: 17 and "17" both become
  // {"product_id":"17"}.
  item["product_id"] = JsonValue(id).textForm();
  if (!first) out += ", ";
  // Invalid UTF-8 in an id is written as the replacement character; the default handler would
  // throw.
  out += item.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// For a list this is the number of elements received, also when it was refused and `ids` is empty.
// Otherwise an object counts its entries, and a single value or null counts as 0.
std::size_t ProductIdAnswer::count() const {
  if (isList) return elements;
  const Json& a = other.json();
  return a.is_array() || a.is_object() ? a.size() : 0;
}

std::string productListText(const JsonValue& productIds) {
  const Json& list = productIds.json();
  if (!list.is_array()) throw ApiDecodingError("The product ids are not a list.");
  std::string out = "[";
  bool first = true;
  for (const auto& element : list) {
    // The presence check must come first: on a const object, operator[] with a missing key is
    // undefined behaviour.
    const Json* id = element.is_object() && element.contains("product_id") ? &element["product_id"] : nullptr;
    if (!id || id->is_null()) throw ApiDecodingError(kNoProductIdText);
    appendProductId(out, *id, first);
    first = false;
  }
  return out + "]";
}

// Takes ids already taken out of their objects, such as those in ProductIdAnswer, and so checks
// nothing. No ids give "[]".
std::string productListText(const std::vector<Json>& productIds) {
  std::string out = "[";
  for (std::size_t i = 0; i < productIds.size(); ++i) appendProductId(out, productIds[i], i == 0);
  return out + "]";
}

JsonValue createCustomerFieldList(const CreateCustomerModel& form) {
  Json list = Json::array();
  // Kept in a named variable because items() refers to the object it is called on; a temporary
  // would be gone before the loop runs.
  const Json fields = form.toJson();
  for (const auto& [key, value] : fields.items()) {
    // Each form field becomes its own object, in the form's order: a field "city" with "Rome"
    // becomes {"name":"city","value":"Rome"}.
    Json pair = Json::object();
    pair["name"] = key;
    pair["value"] = value;
    list.push_back(std::move(pair));
  }
  return JsonValue(std::move(list));
}

std::string drawerText(const std::string& note, const std::optional<std::string>& openingAmount,
                       const std::optional<std::string>& totalPaid,
                       const std::optional<std::string>& totalCash,
                       const std::optional<std::string>& totalOther) {
  // Encoding keeps the values from breaking the pairs apart: a note "a&b" is sent as "a%26b" and
  // does not start a new field.
  auto enc = [](const std::string& v) { return http::formUrlEncode(v); };
  // Amounts that are absent are sent as zero, so every key is present whatever the caller knows.
  return "drawer_note=" + enc(note) + "&opening_balance=" + enc(openingAmount.value_or("0")) +
         "&today_sale=" + enc(totalPaid.value_or("0")) + "&cash_sale=" + enc(totalCash.value_or("0.0")) +
         "&total_sale=" + enc(totalPaid.value_or("0")) + "&card_sale=" + enc(totalOther.value_or("0.0")) +
         "&platform=vantle-app";
}

// Stores a held cart: its own data and its lines go side by side under "hold_cart". An empty cart
// still sends "cart_data", as an empty list.
JsonValue holdCartInsertBody(UserId userId, const HoldData& hold, const std::vector<CartModel>& cart) {
  Json lines = Json::array();
  for (const auto& line : cart) lines.push_back(line.toJson());
  Json holdCart = Json::object();
  holdCart["hold_data"] = hold.toJson();
  holdCart["cart_data"] = std::move(lines);
  holdCart["outlet_id"] = "1";
  holdCart["cashier"] = userIdOrNull(userId);
  Json body = Json::object();
  body["logged_in_user_id"] = userIdOrNull(userId);
  body["hold_cart"] = std::move(holdCart);
  body["action"] = "insert";
  return JsonValue(std::move(body));
}

// Asks by outlet and cashier alone, with no cart named.
JsonValue holdCartGetBody(UserId userId) {
  Json holdCart = Json::object();
  holdCart["outlet_id"] = "1";
  holdCart["cashier"] = userIdOrNull(userId);
  Json body = Json::object();
  body["hold_cart"] = std::move(holdCart);
  body["action"] = "get";
  body["logged_in_user_id"] = userIdOrNull(userId);
  return JsonValue(std::move(body));
}

JsonValue holdCartDeleteBody(UserId userId, std::int64_t databaseId) {
  Json holdCart = Json::object();
  // The cart to delete is named by this id alone; neither its data nor its lines are sent.
  holdCart["database_id"] = databaseId;
  holdCart["outlet_id"] = "1";
  holdCart["cashier"] = userIdOrNull(userId);
  Json body = Json::object();
  body["hold_cart"] = std::move(holdCart);
  body["action"] = "delete";
  body["logged_in_user_id"] = userIdOrNull(userId);
  return JsonValue(std::move(body));
}

}  // namespace till
