#pragma once
// QuarnConstants: the keys of the record-store box "MyBox". The texts are stored data: never
// change one. Keys of one user's data end in a user id: the current one ("userId" of the
// settings, "0" when absent) read at each use, or the one the caller passes.

#include <string>
#include <string_view>

namespace till {

class QuarnConstants {
 public:
  // The one instance, made at first use.
  static const QuarnConstants& keys();

  static constexpr std::string_view orderListKey = "/order_list_key";
  static constexpr std::string_view offlineOrdersKey = "/get_offline_orders";
  static constexpr std::string_view countryListKey = "/get_country_list";
  static constexpr std::string_view cashDrawerKey = "/get_cash_drawer_key";
  static constexpr std::string_view cartBoxKey = "/cart_box_name";
  static constexpr std::string_view customProductsKey = "custom_products_key";
  static constexpr std::string_view customerListKey = "/get_customer_box_name";
  static constexpr std::string_view defaultCustomerKey = "default_customer_box";
  // The id of the customer the cashier made the default ("Set Default"), as JSON text; absent
  // while the default is the store's own.
  static constexpr std::string_view chosenCustomerKey = "/chosen_default_customer";
  static constexpr std::string_view paymentMethodKey = "/payment_method_box";
  // The store order ids this till created or matched to a waiting order, newest last.
  static constexpr std::string_view claimedOrderIdsKey = "/claimed_order_ids";
  // Claims appended since the claims were last compacted: one each, after the prefix a count
  // from 1.
  static constexpr std::string_view claimedOrderIdPrefix = "/claimed_order_id ";
  // The marks of offline orders sent since the offline list was last written, in the form
  // older versions wrote (one map); now read and cleared, never written.
  static constexpr std::string_view offlineSendAttemptsKey = "/offline_send_attempts";
  // The mark of one offline order's send: after the prefix its zephId.
  static constexpr std::string_view offlineSendAttemptPrefix = "/offline_send_attempt ";
  // The orders of the day as the counter last read them from the store (all their pages).
  static constexpr std::string_view counterDayOrdersKey = "/counter_day_orders";
  // The stored drawer record of the counter closed last; null once a counter is opened.
  static constexpr std::string_view closedCounterKey = "/closed_counter";

  static constexpr std::string_view closedDrawerDataPrefix = "/closedDrawerData";  // no blank before the id
  // The counter close sent to the store and not yet confirmed.
  static constexpr std::string_view pendingDrawerClosePrefix = "/pending_drawer_close ";
  static constexpr std::string_view holdCartBoxPrefix = "/hold_cart_box_key ";
  // Held carts restored here whose delete on the server has not succeeded yet.
  static constexpr std::string_view holdCartPendingDeletePrefix = "/hold_cart_pending_delete ";
  static constexpr std::string_view categoryProductsPrefix = "/category_products_key ";
  static constexpr std::string_view homeProductsPrefix = "/home_products_key ";
  static constexpr std::string_view productIdPrefix = "/product_ids ";

  // With the current user id.
  std::string closedDrawerDataKey() const;
  std::string pendingDrawerCloseKey() const;
  std::string holdCartBoxKey() const;
  std::string holdCartPendingDeleteKey() const;
  // With the id the caller gives.
  std::string getCategoryProductsKey(std::string_view userId) const;
  std::string getHomeProductsKey(std::string_view userId) const;
  std::string getProductIdKey(std::string_view userId) const;

  QuarnConstants(const QuarnConstants&) = delete;
  QuarnConstants& operator=(const QuarnConstants&) = delete;

 private:
  QuarnConstants() = default;
};

}  // namespace till
