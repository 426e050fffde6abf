#pragma once
// The cash drawer: the drawer open now (`CashDrawerModel` with its `CustomPaymentModel`
// entries, stored under the drawer key with its totals null) and the server's answer when the
// counter is closed (`DrawerAmount` with the closed `DrawerData`, kept as the sale history).

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/json_value.h"

namespace till {

// A payment breakdown: the keys "Total", "Pay By Cash", "Pay By Other", "Change".
struct CustomPaymentModel {
  std::optional<std::string> total;
  std::optional<std::string> payByCash;
  std::optional<std::string> payByOther;
  std::optional<std::string> change;

  static CustomPaymentModel fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const CustomPaymentModel&) const = default;
};

struct CashDrawerModel {
  std::optional<std::string> openingAmount;   // a whole number in decimal text
  std::optional<std::string> difference;      // the totals: decimal texts with one decimal,
  std::optional<std::string> expectedAmount;  // set by the drawer figures, stored as null
  std::optional<std::vector<CustomPaymentModel>> paymentData;
  std::optional<std::string> totalPaidAmount;
  std::optional<std::string> totalChanges;
  std::optional<std::string> totalAmount;
  std::optional<std::string> grandTotal;
  std::optional<std::string> totalCash;
  std::optional<std::string> totalOtherPayment;

  static CashDrawerModel fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;  // 10 keys
  bool operator==(const CashDrawerModel&) const = default;
};

struct DrawerData {
  std::optional<std::string> id;  // text only: a number fails the read
  std::optional<std::string> outletId;
  JsonValue openingBalance;  // as the server sends it
  std::optional<std::string> closingBalance;
  std::optional<std::string> cardSale;
  JsonValue cashSale;
  JsonValue drawerNote;
  std::optional<std::string> date;

  static DrawerData fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const DrawerData&) const = default;
};

struct DrawerAmount {
  std::optional<DrawerData> response;  // the closed drawer
  std::optional<std::string> sessionId;
  // A close sent whose answer never came: the figures as the till sent them, not confirmed by
  // the store. Stored as "unconfirmed": true, and only then.
  bool unconfirmed = false;

  static DrawerAmount fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const DrawerAmount&) const = default;
};

}  // namespace till
