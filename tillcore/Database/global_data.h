#pragma once
// GlobalData: the in-memory state of the sale in progress that several screens share (the
// cart's discount and coupon, the payment breakdown, the category being shown) and the
// process-wide online flag that every controller consults before it calls the server.
// Nothing here is stored: a restart starts a fresh sale state.

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Models/text_map.h"
#include "platform/async/task.h"

namespace till {

class GlobalData {
 public:
  // The process-wide instance, created at first use and never released.
  static GlobalData& data();

  // The cart discount: empty, or "type" ("Fixed" or "Percent") and "amount" (as typed).
  nlohmann::ordered_json& currentDiscount() { return *currentDiscount_; }
  // The applied coupon: empty, or the whole answer of the coupon check.
  nlohmann::ordered_json& couponData() { return *couponData_; }
  // A coupon the check accepted: its answer and the code as the cashier typed it.
  void setCoupon(nlohmann::ordered_json answer, std::string typedCode);
  // The code of the coupon in force as typed; "" when none is (couponData is empty).
  std::string appliedCouponCode() const;
  // "Total", "Pay By Cash", "Pay By Other" and "Change", in this order, as decimal texts.
  const TextMap& paymentDetails() const { return paymentDetails_; }
  // The category whose products the category tab shows; empty for the category tree.
  std::string selectedCategoryName;
  // The remark confirmed last on a tendering screen, for the next order input: "" until one
  // is confirmed, and "" again once an order was created with it.
  std::string pendingOrderNote;

  // True when the application last found the internet reachable (initiateNetworkTracking in
  // helper/network_listener.h keeps it up to date).
  static bool internetAvailable;
  // True while an online catalogue load runs; the catalogue controller sets it, the selling
  // page and the dashboard read it.
  static bool productSyncInProgress;
  // The catalogue's configuration fetch has been started in this run.
  static bool configSyncedThisRun;

  // Gives the flag; prints "Internet connection status :- true|false" when it differs from
  // the last one printed (it is asked at every check).
  static bool checkConnection();
  // The status checkConnection printed last; none before the first.
  static std::optional<bool> printedConnection;
  // Runs the callback when online and the store's "autoSync" setting is exactly "enable".
  void callResyncMethod(const std::function<void()>& callback);

  // Sets one of the four breakdown entries; another key prints "Key not found".
  void setPaymentDetails(std::string_view key, std::string value);
  // A fresh breakdown: all four "0.00".
  void clearPaymentData();

  // [{"id": 0, "cart_id": 0, "cart": list}]
  nlohmann::ordered_json getCartForCouponVerification(const nlohmann::ordered_json& list) const;
  // [{"id": the signed-in user's id as an integer, 0 when absent or not a whole number}]
  nlohmann::ordered_json getCustomerDetailsBody() const;

  GlobalData(const GlobalData&) = delete;
  GlobalData& operator=(const GlobalData&) = delete;

 private:
  GlobalData();
  ~GlobalData();

  std::unique_ptr<nlohmann::ordered_json> currentDiscount_;
  std::unique_ptr<nlohmann::ordered_json> couponData_;
  std::string couponCode_;
  TextMap paymentDetails_;
};

}  // namespace till
