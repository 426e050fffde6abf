#include "screens/pos_printer_screen/service/receipt_builder.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "AppConfiguration/app_configuration.h"
#include "AppConfiguration/order_rounding.h"
#include "Database/app_storage.h"
#include "Database/format_timestamp.h"
#include "Models/cart_model/cart_model.h"
#include "helper/discount_text.h"
#include "helper/extensions.h"
#include "helper/sale_figures.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/html_text.h"
#include "platform/plugins/engine_binding.h"
#include "screens/pos_printer_screen/service/receipt_logo.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

constexpr ReceiptStyle kDefault{};
constexpr ReceiptStyle kCentre{Align::centre, false, false};
constexpr ReceiptStyle kRight{Align::right, false, false};
constexpr ReceiptStyle kLeftBold{Align::left, true, false};
constexpr ReceiptStyle kRightBold{Align::right, true, false};

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

// Amounts in the store's format (separators, decimals, the symbol where its pattern puts it)
// with the symbol the receipt can print.
class ReceiptMoney {
 public:
  ReceiptMoney(const CurrencyDetails& currency, std::string symbol)
      : format_(currencyFormatOf(currency)), symbol_(std::move(symbol)) {}
  std::string operator()(double value) const { return amountWithSymbol(value, symbol_, format_); }
  // The amount a price markup shows, read in the store's writing; 0 when it shows none.
  std::string operator()(const std::optional<std::string>& markup) const {
    return (*this)(markup ? markupAmount(*markup, format_).value_or(0) : 0.0);
  }
  const CurrencyFormat& format() const { return format_; }

 private:
  CurrencyFormat format_;
  std::string symbol_;
};

// The units a figure in the last column needs to stand whole on one line: at least `least`,
// at most what leaves `kept` units to the columns before it (the first keeps one at least).
int figureUnits(const std::string& figure, int least, int kept) {
  const std::size_t chars = receiptText(figure).size();
  int units = least;
  while (units < kReceiptGridUnits - kept && columnCapacity(kReceiptGridUnits - units, units) < chars)
    ++units;
  return units;
}

// A row whose last column is a figure of `units` units; the first column takes what the
// figure leaves and wraps its text. A figure longer than any column follows the row on a line
// of its own, right-aligned.
void figureRow(EscPosWriter& w, std::vector<ReceiptColumn> columns, ReceiptColumn figure, int units) {
  int used = units;
  for (std::size_t i = 1; i < columns.size(); ++i) used += columns[i].width;
  ReceiptColumn& first = columns.front();
  const int laidOut = first.width;
  first.width = kReceiptGridUnits - used;
  // A narrower first column takes more lines, so its text keeps the room it had.
  if (first.width < laidOut) {
    const std::size_t had = first.maxLines * columnCapacity(0, laidOut);
    const std::size_t capacity = std::max<std::size_t>(1, columnCapacity(0, first.width));
    first.maxLines = (had + capacity - 1) / capacity;
  }
  figure.width = units;
  std::string alone;
  if (columnCapacity(kReceiptGridUnits - units, units) < receiptText(figure.text).size())
    alone = std::exchange(figure.text, "");
  columns.push_back(std::move(figure));
  w.row(columns);
  if (!alone.empty()) w.text(alone, {Align::right, columns.back().style.bold, false});
}

void totalRow(EscPosWriter& w, const std::string& label, const std::string& value) {
  figureRow(w, {{label, 6, kDefault}}, {value, 6, kRight}, figureUnits(value, 6, 1));
}

std::string cashierLine(const ReceiptContext& c) {
  std::string first = c.user ? orEmpty(c.user->firstName) : "";
  std::string last = c.user ? orEmpty(c.user->lastName) : "";
  return "Cashier: " + first + " " + last;
}

void header(EscPosWriter& w, const std::string& id, const ReceiptContext& c) {
  w.text("Tax Invoice/Bill of Supply #" + id, kCentre);
  if (auto logo = loadReceiptLogo(c.logoPath)) w.picture(*logo);
  w.text("Point Of Sale", {Align::centre, true, true});
  w.feed(1);
}

bool referenceChar(char c) {
  return c == '#' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether the text holds "&" + one or more of [#A-Za-z0-9] + ";". One pass: a run that ends
// without ";" cannot hold another "&", so the scan goes on where the run stopped.
bool hasCharacterReference(const std::string& text) {
  std::size_t i = 0;
  while ((i = text.find('&', i)) != std::string::npos) {
    std::size_t j = i + 1;
    while (j < text.size() && referenceChar(text[j])) ++j;
    if (j > i + 1 && j < text.size() && text[j] == ';') return true;
    i = j;
  }
  return false;
}

// A decimal text as the receipt reads it: 0 when it is none.
double decimalOr0(const std::string& text) { return parseDecimal(text).value_or(0); }

void onlineReceipt(EscPosWriter& w, const OrdersData& o, const ReceiptContext& c) {
  const std::string currency = receiptSymbol(decodeCurrency(o.currency), c.currency);
  const ReceiptMoney money(c.currency, currency);
  const Billing billing = o.billing.value_or(Billing{});
  header(w, o.id ? std::to_string(*o.id) : "", c);
  w.text("Customers: " + orEmpty(billing.fname) + " " + orEmpty(billing.lname));
  w.text("Date: " + orEmpty(o.orderDate));
  w.text("Email: " + orEmpty(o.email));
  w.text("Phone Number: " + orEmpty(billing.phone));
  w.rule();
  struct Line {
    std::string name, qty, amount;
  };
  std::vector<Line> lines;
  int units = 4;  // one width for the whole table, so the columns line up
  for (const Products& p : o.products.value_or(std::vector<Products>{})) {
    const std::int64_t qty = p.qty.value_or(0);
    // "product_total_price" is the line's total; "total_price" alone is taken as the unit price.
    const double line = p.productTotalPrice ? markupAmount(*p.productTotalPrice, money.format()).value_or(0)
                                            : decimalOr0(orEmpty(p.totalPrice)) * static_cast<double>(qty);
    lines.push_back({orEmpty(p.productName), std::to_string(qty), money(line)});
    units = std::max(units, figureUnits(lines.back().amount, 4, 3));
  }
  figureRow(w, {{"Products", 6, kLeftBold}, {"Qty", 2, kRightBold}}, {"Total", 4, kRightBold}, units);
  w.rule();
  for (const Line& l : lines)
    figureRow(w, {{l.name, 6, kDefault}, {l.qty, 2, kRight}}, {l.amount, 4, kRight}, units);
  w.feed(1);
  totalRow(w, "Subtotal", money(o.cartSubtotal));
  const std::optional<std::string> discount = o.discount ? o.discount : std::optional<std::string>("0.00");
  totalRow(w, "Discount", asDeduction(*discount, money(discount)));
  for (const TaxLines& t : o.taxLines.value_or(std::vector<TaxLines>{}))
    totalRow(w, "Tax(" + orEmpty(t.title) + ")", money(t.total));
  if (std::optional<double> rounding = orderRounding(o, money.format()))
    totalRow(w, "Rounding", roundingText(*rounding, money(std::fabs(*rounding))));
  totalRow(w, "Total", money(o.orderTotal));
  totalRow(w, "Cash", money(o.cashPayHtml));
  totalRow(w, "Other Payment", money(o.cardPayHtml));
  totalRow(w, "Change", money(o.balance));
  w.feed(1);
  if (!orEmpty(o.posOrderNote).empty()) w.text("Note: " + *o.posOrderNote);
  w.text(cashierLine(c));
  w.feed(1);
  const OutletData outlet = o.outletData.value_or(OutletData{});
  w.text(orEmpty(outlet.outletName), {Align::centre, true, false});
  w.text(joinPresentParts({{"", orEmpty(outlet.outletAddress)},
                           {" ", orEmpty(outlet.outletCity)},
                           {", ", orEmpty(outlet.outletCountry)},
                           {", ", orEmpty(outlet.outletPostcode)}}),
         kCentre);
}

// The sale's cart lines and discount; what cannot be read is left out with a console line.
void receiptProblem(CreateOrderInputModel::Problem problem, const std::string& error) {
  using P = CreateOrderInputModel::Problem;
  const char* what = problem == P::cart       ? "Receipt: the offline cart cannot be read ("
                     : problem == P::cartLine ? "Receipt: a cart line is left out ("
                                              : "Receipt: the offline discount cannot be read (";
  consoleLine(what + error + ")");
}

void offlineReceipt(EscPosWriter& w, const OfflineOrderModel& o, const ReceiptContext& c) {
  const CreateOrderInputModel input = o.offlineOrders.value_or(CreateOrderInputModel{});
  const std::string symbol =
      receiptSymbol(input.currencyCode ? orEmpty(input.currencyCode->symbol) : "", c.currency);
  const CustomersData customer = o.customersData.value_or(CustomersData{});
  const AddressModel billing = customer.billing.value_or(AddressModel{});
  const std::vector<CartModel> lines = input.cartLines(receiptProblem);
  const Json discount = input.discountMap(receiptProblem);

  const ReceiptMoney money(c.currency, symbol);
  const SaleFigures figures = saleFigures(o, money.format());

  header(w, orEmpty(o.zephId), c);
  w.text("Customers: " + orEmpty(billing.firstName) + " " + orEmpty(billing.lastName));
  w.text("Date: " + formatTimestamp(o.zephDigits()));
  w.text("Email: " + orEmpty(customer.email));
  w.text("Phone Number: " + orEmpty(billing.phone));
  w.rule();
  std::vector<std::string> amounts;
  int units = 6;  // one width for the whole table
  for (const CartModel& line : lines) {
    amounts.push_back(money(line.totalItemPrice()));
    units = std::max(units, figureUnits(amounts.back(), 6, 1));
  }
  figureRow(w, {{"Products", 6, kLeftBold}}, {"Total", 6, kRightBold}, units);
  w.rule();
  for (std::size_t i = 0; i < lines.size(); ++i)
    figureRow(w, {{orEmpty(lines[i].name), 6, kDefault}}, {amounts[i], 6, kRight}, units);
  w.feed(1);
  totalRow(w, "Subtotal", money(getCartTotal(lines)));
  const std::optional<double> fixed = fixedDiscountAmount(discount);
  totalRow(w, "Discount",
           discount.empty() ? money(0.0)
           : fixed          ? "- " + money(*fixed)
                            : getDiscountText(discount, money.format()));
  // Each line's tax as the Total charges it (tax x quantity x weight), so the rows add up to it.
  for (const CartModel& line : lines) {
    const double tax = getCartTax({line}, Json::object());
    if (tax > 0) totalRow(w, "Tax(Tax)", money(tax));
  }
  if (std::optional<double> rounding = offlineOrderRounding(lines, discount, figures.total, money.format()))
    totalRow(w, "Rounding", roundingText(*rounding, money(std::fabs(*rounding))));
  // The total charged, the parts handed over and the change, as the sale's figures have them.
  totalRow(w, "Total", money(figures.total));
  totalRow(w, "Cash", money(figures.cash));
  totalRow(w, "Other Payment", money(figures.other));
  totalRow(w, "Change", money(figures.change));
  w.feed(1);
  if (!orEmpty(input.orderNote).empty()) w.text("Note: " + *input.orderNote);
  w.text(cashierLine(c));
}

}  // namespace

ReceiptContext ReceiptContext::fromSettings() {
  ReceiptContext c;
  c.user = readSettingOrAbsent("Receipt", "signed-in user", [] { return appStoragePref().getUserData(); });
  c.currency = appStoragePref().getCurrencyData();
  c.logoPath = assetsPath() + "/assets/images/logo.png";
  return c;
}

std::string decodeCurrency(const std::optional<std::string>& currency) {
  if (!currency || currency->empty()) return "";
  if (!hasCharacterReference(*currency)) return *currency;
  return html::unescapeEntities(*currency);
}

std::string receiptSymbol(const std::string& symbol, const CurrencyDetails& currency) {
  if (fitsReceipt(symbol)) return symbol;
  return currency.corvaneCurrency.value_or("INR");
}

ReceiptBytes generateReceiptBytes(const OrdersData* order, const OfflineOrderModel* offline,
                                  const ReceiptContext& context) {
  EscPosWriter w;
  if (order) {
    onlineReceipt(w, *order, context);
  } else if (offline) {
    offlineReceipt(w, *offline, context);
  }
  w.feed(2);
  w.cut();
  return w.bytes();
}

}  // namespace till
