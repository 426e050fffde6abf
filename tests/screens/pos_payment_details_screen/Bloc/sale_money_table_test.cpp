// A sale's money along its whole road, in every store format: the amounts typed in the store's
// writing, the order input they make, the figures of the kept order, the receipt's rows and
// what the drawer counts of it. Every expected figure is written out here, computed by hand.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Database/drawer_figures.h"
#include "Database/global_data.h"
#include "helper/sale_figures.h"
#include "screens/bloc_store_fixture.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"
#include "screens/pos_payment_transaction/Bloc/payment_transaction_rules.h"
#include "screens/pos_printer_screen/service/receipt_builder.h"
#include "support/sale_inputs.h"

using namespace till;
using Json = nlohmann::ordered_json;

namespace {

struct Store {
  const char* name;
  Json currency;  // the store's currency configuration
  const char* symbol;
};

struct Path {
  const char* name;
  const char* cashTyped;   // as the cashier types it in that store ("" for none)
  const char* otherTyped;  // likewise for the other tile
  // Expected, by hand: the order input's parts, the sale's figures, the drawer's share.
  const char* cashPay;
  const char* cardPay;
  double cash, other, change, cashKept, otherKept;
  std::vector<std::string> receipt;  // the receipt's total rows as printed
};

class SaleMoneyTable : public till::test::BlocFixture {
 protected:
  void TearDown() override {
    setCurrencyFormatSource({});
    GlobalData::data().clearPaymentData();
    till::test::BlocFixture::TearDown();
  }
};

void runTable(const Store& store, const std::vector<CartModel>& lines, const char* totalText,
              const std::vector<Path>& paths) {
  const CurrencyDetails details = CurrencyDetails::fromJson(store.currency);
  const CurrencyFormat format = currencyFormatOf(details);
  setCurrencyFormatSource([format] { return format; });
  const std::vector<PaymentData> cash{test::paymentMethod("0", "cash", "Cash")};
  const std::vector<PaymentData> others{test::paymentMethod("1", "bacs", "Bank Transfer")};
  for (const Path& path : paths) {
    SCOPED_TRACE(std::string(store.name) + ", " + path.name);
    GlobalData& data = GlobalData::data();
    data.clearPaymentData();
    data.setPaymentDetails("Total", paymentTotalText(lines));
    EXPECT_EQ(*data.paymentDetails().find("Total"), totalText);
    // Typed key by key, as the field filters each change.
    auto type = [&](const std::vector<PaymentData>& tile, const std::string& typed) {
      std::string field;
      for (char c : typed) field = filterAmountText(field + c);
      applyTenderedAmount(tile, field);
    };
    if (*path.otherTyped) type(others, path.otherTyped);
    if (*path.cashTyped) type(cash, path.cashTyped);
    const std::optional<PaymentData> last = *path.cashTyped ? cash.front() : others.front();
    CreateOrderInputModel input = buildOrderInput(lines, data.paymentDetails(), last, std::nullopt);
    EXPECT_EQ(input.cashPay, path.cashPay);
    EXPECT_EQ(input.cardPay, path.cardPay);
    EXPECT_EQ(input.paymentMode, last->paymentSlug);  // the method chosen last

    OfflineOrderModel kept;
    kept.zephId = "zeph_1765000000000";
    kept.offlineOrders = input;
    kept.offlineOrders->currencyCode = CurrencyCode{store.symbol, "X"};
    kept.saleTotal = totalText;
    const SaleFigures figures = saleFigures(kept, format);
    EXPECT_DOUBLE_EQ(figures.cash, path.cash);
    EXPECT_DOUBLE_EQ(figures.other, path.other);
    EXPECT_DOUBLE_EQ(figures.change, path.change);

    ReceiptContext context;
    context.currency = details;
    const ReceiptBytes bytes = generateReceiptBytes(nullptr, &kept, context);
    const std::string text(bytes.begin(), bytes.end());
    for (const std::string& row : path.receipt) EXPECT_NE(text.find(row + "\n"), std::string::npos) << row;
    EXPECT_NE(text.find("Date: "), std::string::npos);

    // The order as the store files it (its parts echoed), and what the drawer keeps of it.
    OrdersData order = OrdersData::fromJson(Json{{"order_total", totalText},
                                                 {"tendered", *input.tendered},
                                                 {"payment_mode", *input.paymentMode},
                                                 {"cashPay", *input.cashPay},
                                                 {"cardPay", *input.cardPay}});
    const OrderTakings taken =
        orderTakings(order, format.decimalSep.value_or("."), format.thousandSep.value_or(","));
    EXPECT_NEAR(taken.cash, path.cashKept, 1e-9);
    EXPECT_NEAR(taken.other, path.otherKept, 1e-9);
  }
}

// A sale of 1 234,50 + 2 x 3,10 = 1 240,70 and a weighed line of 0,5 kg at 10,00 (5,00).
std::vector<CartModel> saleLines() {
  CartModel weighed = CartModel::fromJson(Json{
      {"product_id", 3}, {"name", "Cheese"}, {"price", "10.00"}, {"quantity", 1}, {"boughtWeight", 0.5}});
  return {
      CartModel::fromJson(Json{{"product_id", 1}, {"name", "Oven"}, {"price", "1234.50"}, {"quantity", 1}}),
      CartModel::fromJson(Json{{"product_id", 2}, {"name", "Tea"}, {"price", "3.10"}, {"quantity", 2}}),
      weighed};
}

// A currency configuration: symbol, pattern, decimals, decimal and thousands separators, code.
Json currency(const char* symbol, const char* pattern, const char* decimals, const char* decimalSep,
              const char* thousandSep, const char* code = "") {
  return Json{{"currency_format_symbol", symbol},
              {"currency_format", pattern},
              {"currency_format_num_decimals", decimals},
              {"currency_format_decimal_sep", decimalSep},
              {"currency_format_thousand_sep", thousandSep},
              {"corvane_currency", code}};
}

// clang-format off
TEST_F(SaleMoneyTable, ADotStoreWithTheSymbolBefore) {
  runTable({"\".\" $", currency("&#36;", "%s%v", "2", ".", ","), "$"}, saleLines(), "1245.7", {
      {"cash with change", "1300.50", "", "1300.50", "0.00", 1300.5, 0, 54.8, 1245.7, 0,
       {"$1,245.70", "$1,300.50", "$0.00", "$54.80"}},
      {"another method", "", "1245.70", "0.00", "1245.70", 0, 1245.7, 0, 0, 1245.7,
       {"$1,245.70", "$0.00", "$1,245.70"}},
      // "," groups thousands here: "1,000" is a thousand.
      {"split", "1,000", "300.00", "1000", "300.00", 1000, 300, 54.3, 945.7, 300,
       {"$1,245.70", "$1,000.00", "$300.00", "$54.30"}}});
}

TEST_F(SaleMoneyTable, ACommaStoreWithTheSymbolAfter) {
  runTable({"\",\" EUR", currency("&euro;", "%v %s", "2", ",", ".", "EUR"), "\u20AC"}, saleLines(), "1245.7", {
      {"cash with change", "1300,50", "", "1300.50", "0.00", 1300.5, 0, 54.8, 1245.7, 0,
       {"1.245,70 EUR", "1.300,50 EUR", "0,00 EUR", "54,80 EUR"}},
      {"the keypad's point", "1300.5", "", "1300.5", "0.00", 1300.5, 0, 54.8, 1245.7, 0,
       {"1.300,50 EUR", "54,80 EUR"}},
      {"another method", "", "1245,70", "0.00", "1245.70", 0, 1245.7, 0, 0, 1245.7,
       {"0,00 EUR", "1.245,70 EUR"}},
      {"split", "1000", "300,5", "1000", "300.5", 1000, 300.5, 54.8, 945.2, 300.5,
       {"1.245,70 EUR", "1.000,00 EUR", "300,50 EUR", "54,80 EUR"}}});
}

TEST_F(SaleMoneyTable, StoresWithoutDecimalsAndWithThree) {
  // 1 234,50 + 6,20 + 5 = 1 245,70, charged as 1 246; no decimals: the "5" after the mark is dropped.
  runTable({"0 decimals", currency("kr", "%v %s", "0", ",", " "), "kr"}, saleLines(), "1246.0", {
      {"cash with change", "1300,5", "", "1300.", "0.00", 1300, 0, 54, 1246, 0,
       {"1 246 kr", "1 300 kr", "0 kr", "54 kr"}},
      {"split", "1000", "246", "1000", "246", 1000, 246, 0, 1000, 246, {"1 000 kr", "246 kr", "0 kr"}}});
  runTable({"3 decimals", currency("BD", "%s %v", "3", ",", "."), "BD"}, saleLines(), "1245.7", {
      {"cash with change", "1250,125", "", "1250.125", "0.00", 1250.125, 0, 4.425, 1245.7, 0,
       {"BD 1.245,700", "BD 1.250,125", "BD 4,425"}}});
}
// clang-format on

}  // namespace
