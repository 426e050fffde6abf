#pragma once
// The receipt of one finished sale as ESC/POS bytes: the online receipt of an order the
// server created, or the offline receipt of an order kept until a resynchronisation sends it.
// With neither order, only the closing feed and cut.

#include <optional>
#include <string>

#include "Models/configuration_model/configuration_model.h"
#include "Models/create_order_model/create_order_model.h"
#include "Models/login_model/login_model.h"
#include "Models/order_model/order_model.h"
#include "screens/pos_printer_screen/service/esc_pos_writer.h"

namespace till {

// What a receipt reads beside the order.
struct ReceiptContext {
  std::optional<LoginPageModel> user;  // the cashier; none prints "Cashier:  "
  CurrencyDetails currency;            // the stored currency configuration
  std::string logoPath;                // a picture file; one that cannot be read leaves the logo out

  // From the settings store and the bundle's assets.
  static ReceiptContext fromSettings();
};

// The order wins when both are given. Every amount is in the store's price format (its
// separators, decimals and the symbol's place), with the symbol the printer can print.
ReceiptBytes generateReceiptBytes(const OrdersData* order, const OfflineOrderModel* offline,
                                  const ReceiptContext& context);

// The online order's currency: a text with a character reference ("&pound;", "&#163;") is
// unescaped as a whole; any other text is used as it is.
std::string decodeCurrency(const std::optional<std::string>& currency);

// A currency symbol as the receipt prints it: the stored currency code in its place when a
// character of it has no Latin-1 byte ("₹" gives "INR").
std::string receiptSymbol(const std::string& symbol, const CurrencyDetails& currency);

}  // namespace till
