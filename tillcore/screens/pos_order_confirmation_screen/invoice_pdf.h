#pragma once
// The invoice documents: one A4 portrait page (595.28 x 841.89 pt, margins 20) inside a cyan
// frame, drawn with cairo into memory and laid out by Pango, row under row from a y-cursor.
// Amounts stand at the right end of their row, laid out right to left, in the amount font.
// Item rows that would push the totals out of the frame are left out; the last item row
// that fits then says how many are missing. The document never has a second page.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"

namespace till {

inline constexpr double kA4Width = 595.28;
inline constexpr double kA4Height = 841.89;

struct InvoiceFonts {
  std::string labelFamily = "Sans";
  // The family of the amounts (asked for at weight 500, never bold); none: the label family.
  std::optional<std::string> amountFamily;

  // The amounts in the application's Noto Sans Arabic when the font loader added it.
  static InvoiceFonts fromAppFonts();
};

// The invoice of an order from the server. Writes "invoice pdf", a summary of the amounts and
// one line per product to the console. Throws std::runtime_error when cairo fails.
std::string onlineInvoicePdf(const std::optional<OrdersData>& order, const InvoiceFonts& fonts);

// The invoice of an order kept offline, with its decoded cart lines and discount map.
std::string offlineInvoicePdf(const std::optional<OfflineOrderModel>& order,
                              const std::vector<CartModel>& lines, const nlohmann::ordered_json& discount,
                              const InvoiceFonts& fonts);

// An amount in the store's currency pattern; a non-empty text in which no number is found
// comes out as it is, so one odd amount never blanks the document.
std::string pricedText(const std::string& amount);
// The same for an amount followed by a space and a currency symbol.
std::string pricedText(const std::string& amount, const std::string& symbol);

}  // namespace till
