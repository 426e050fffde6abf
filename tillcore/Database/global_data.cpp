/*
 * Holds the sale state that screens share in one object built at first use, beside static flags
 * that need no instance. Discount and coupon answer are changed directly through references, while
 * the payment entries and the typed coupon code go through methods. The two body builders wrap
 * their data, a passed list or the stored user id, in an array of one object.
 */
#include "Database/global_data.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "platform/console.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

TextMap freshBreakdown() {
  TextMap m;
  // setPaymentDetails accepts only keys already present, so this list decides which entries can
  // exist.
  for (const char* key : {"Total", "Pay By Cash", "Pay By Other", "Change"}) m.set(key, "0.00");
  return m;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A decimal integer (optional sign, digits, surrounding blanks) that fits 64 bits, else 0.
std::int64_t wholeNumberOrZero(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  // from_chars takes a minus but no plus, so the plus is dropped here; the digit check keeps "+-5"
  // from being read as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return 0;
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be used up: "42" gives 42, while "42a" stops at the letter and gives 0, as
  // does a number too large for 64 bits.
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return value;
}

}  // namespace

bool GlobalData::internetAvailable = false;
bool GlobalData::productSyncInProgress = false;
bool GlobalData::configSyncedThisRun = false;
std::optional<bool> GlobalData::printedConnection;

GlobalData& GlobalData::data() {
  static GlobalData* instance = new GlobalData();
  return *instance;
}

GlobalData::GlobalData()
    : currentDiscount_(std::make_unique<Json>(Json::object())),
      couponData_(std::make_unique<Json>(Json::object())),
      paymentDetails_(freshBreakdown()) {}

GlobalData::~GlobalData() = default;

bool GlobalData::checkConnection() {
  // An empty optional differs from both true and false, so the first check prints whatever the
  // flag is.
  if (printedConnection != internetAvailable) {
    printedConnection = internetAvailable;
    consoleLine(std::string("Internet connection status :- ") + (internetAvailable ? "true" : "false"));
  }
  return internetAvailable;
}

void GlobalData::callResyncMethod(const std::function<void()>& callback) {
  if (!checkConnection()) return;
  if (appStoragePref().getAllowAutoSync() == "enable") {
    consoleLine("triggerresync");
    callback();
  }
}

void GlobalData::setPaymentDetails(std::string_view key, std::string value) {
  if (!paymentDetails_.find(key)) {
    consoleLine("Key not found");
    return;
  }
  paymentDetails_.set(std::string(key), std::move(value));
}

void GlobalData::clearPaymentData() { paymentDetails_ = freshBreakdown(); }

void GlobalData::setCoupon(Json answer, std::string typedCode) {
  *couponData_ = std::move(answer);
  // Clearing couponData later leaves this text in place; appliedCouponCode looks at the answer
  // before giving it out.
  couponCode_ = std::move(typedCode);
}

std::string GlobalData::appliedCouponCode() const {
  // A coupon taken off by clearing its answer takes its code with it.
  if (!couponData_->is_object() || couponData_->empty()) return "";
  return couponCode_;
}

Json GlobalData::getCartForCouponVerification(const Json& list) const {
  Json entry = Json::object();
  entry["id"] = 0;
  entry["cart_id"] = 0;
  entry["cart"] = list;
  return Json::array({entry});
}

Json GlobalData::getCustomerDetailsBody() const {
  Json entry = Json::object();
  entry["id"] = wholeNumberOrZero(appStoragePref().getUserId());
  return Json::array({entry});
}

}  // namespace till
