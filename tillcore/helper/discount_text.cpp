#include "helper/discount_text.h"

#include <nlohmann/json.hpp>

#include "Models/json_value.h"
#include "helper/extensions.h"
#include "platform/decimal_text.h"

namespace till {

std::string getDiscountText(const nlohmann::ordered_json& discount) {
  return getDiscountText(discount, appCurrency());
}

std::string getDiscountText(const nlohmann::ordered_json& discount, std::string_view symbol) {
  std::string type;
  std::string amount;
  if (discount.is_object()) {
    if (auto it = discount.find("type"); it != discount.end() && it->is_string())
      type = it->get<std::string>();
    if (auto it = discount.find("amount"); it != discount.end()) amount = JsonValue(*it).textForm();
  }
  if (type == "Percent") return "- " + amount + "% ";
  if (type == "Fixed") return "- " + std::string(symbol) + amount + " ";
  return std::string(20, '0');
}

std::string asDeduction(std::string_view markup, std::string shown) {
  const std::optional<double> amount = parseDecimal(extractPriceFromHtml(markup));
  if (amount && *amount > 0) return "- " + shown;
  return shown;
}

}  // namespace till
