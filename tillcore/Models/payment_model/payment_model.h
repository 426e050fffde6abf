#pragma once
// One payment method: the server's methods, and the two fixed ones the system adds.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace till {

struct PaymentData {
  std::optional<std::string> id;  // text only; a number fails the read
  std::optional<std::string> paymentSlug;
  std::optional<std::string> paymentName;

  static PaymentData fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const PaymentData&) const = default;

  // The two methods that always follow the server's, in this order:
  // "0"/"cash"/"Cash Payment" and "-1"/"card"/"Card Payment".
  static std::vector<PaymentData> fixedMethods();
};

}  // namespace till
