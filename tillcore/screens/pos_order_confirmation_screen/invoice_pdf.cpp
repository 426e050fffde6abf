#include "screens/pos_order_confirmation_screen/invoice_pdf.h"

#include <cairo-pdf.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "AppConfiguration/app_configuration.h"
#include "AppConfiguration/order_rounding.h"
#include "Database/format_timestamp.h"
#include "helper/discount_text.h"
#include "helper/extensions.h"
#include "helper/sale_figures.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/ui/app_fonts.h"

namespace till {
namespace {

constexpr double kMargin = 20;
constexpr double kBorder = 2;
constexpr double kPadding = 10;
constexpr double kLeft = kMargin + kBorder + kPadding;
constexpr double kRight = kA4Width - kLeft;
constexpr double kTop = kMargin + kBorder + kPadding;
constexpr double kBottom = kA4Height - kTop;
constexpr double kWidth = kRight - kLeft;

constexpr double kLabelSize = 10;
constexpr double kHeadingSize = 16;
constexpr double kBarHeight = 30;
constexpr double kBarPadding = 5;
constexpr double kItemHeight = 20;
constexpr double kItemPadding = 5;
constexpr double kDivider = 1;
// Between an item's name and its amount, so an ellipsis never touches the amount.
constexpr double kNameGap = 10;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kCyan{0, 188 / 255.0, 212 / 255.0};
constexpr Rgb kGrey{224 / 255.0, 224 / 255.0, 224 / 255.0};
constexpr Rgb kInk{0, 0, 0};

void setColour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

std::string upper(const std::string& text) {
  gchar* up = g_utf8_strup(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = up ? up : text;
  g_free(up);
  return out;
}

struct LayoutUnref {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutUnref>;

struct TextStyle {
  double size = kLabelSize;
  bool bold = false;
  bool amount = false;  // the amount font, right to left
};

constexpr TextStyle kLabel{};
constexpr TextStyle kBoldLabel{kLabelSize, true, false};

// One page's text factory: label and amount layouts at 72 dpi, so one unit is one point.
class PageText {
 public:
  PageText(cairo_t* cr, const InvoiceFonts& fonts) : fonts_(fonts) {
    ltr_ = context(cr, PANGO_DIRECTION_LTR);
    rtl_ = context(cr, PANGO_DIRECTION_RTL);
  }
  ~PageText() {
    g_object_unref(ltr_);
    g_object_unref(rtl_);
  }
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;

  // The text as it is: never markup, so a name holding "<b>" prints literally.
  Layout make(const std::string& text, TextStyle style, bool amountFamily = false) const {
    const bool rtl = style.amount;
    Layout layout(pango_layout_new(rtl ? rtl_ : ltr_));
    pango_layout_set_auto_dir(layout.get(), FALSE);
    PangoFontDescription* font = pango_font_description_new();
    const bool ownFont = (style.amount || amountFamily) && fonts_.amountFamily;
    pango_font_description_set_family(font,
                                      ownFont ? fonts_.amountFamily->c_str() : fonts_.labelFamily.c_str());
    // The amount font is a Medium cut: bold would pick a system face of the same family.
    if (ownFont) {
      pango_font_description_set_weight(font, static_cast<PangoWeight>(kAppFontWeight));
    } else if (style.bold) {
      pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    }
    pango_font_description_set_size(font, static_cast<int>(std::lround(style.size * PANGO_SCALE)));
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    return layout;
  }

 private:
  static PangoContext* context(cairo_t* cr, PangoDirection direction) {
    PangoContext* context = pango_cairo_create_context(cr);
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_base_dir(context, direction);
    return context;
  }

  const InvoiceFonts& fonts_;
  PangoContext* ltr_ = nullptr;
  PangoContext* rtl_ = nullptr;
};

PangoRectangle extents(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return logical;
}
double widthOf(PangoLayout* layout) { return extents(layout).width / double(PANGO_SCALE); }
double heightOf(PangoLayout* layout) { return extents(layout).height / double(PANGO_SCALE); }

// A text from outside keeps to its column: what is wider is cut and ends in an ellipsis. The
// text itself is cut (not only drawn cut), so the page holds no more of it than it shows.
void cutToWidth(PangoLayout* layout, double points) {
  if (widthOf(layout) <= points) return;
  const std::string text = pango_layout_get_text(layout);
  const glong length = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
  auto prefix = [&](glong chars) {
    const char* end = g_utf8_offset_to_pointer(text.c_str(), chars);
    return text.substr(0, static_cast<std::size_t>(end - text.c_str())) + "\u2026";
  };
  glong low = 0, high = length;  // the longest prefix that fits lies in [low, high)
  while (low + 1 < high) {
    const glong mid = low + (high - low) / 2;
    const std::string candidate = prefix(mid);
    pango_layout_set_text(layout, candidate.c_str(), static_cast<int>(candidate.size()));
    if (widthOf(layout) <= points) {
      low = mid;
    } else {
      high = mid;
    }
  }
  const std::string cut = prefix(low);
  pango_layout_set_text(layout, cut.c_str(), static_cast<int>(cut.size()));
}

// Draws the layout with its logical box's left top corner at (x, y).
void show(cairo_t* cr, PangoLayout* layout, double x, double y) {
  const PangoRectangle box = extents(layout);
  setColour(cr, kInk);
  cairo_move_to(cr, x - box.x / double(PANGO_SCALE), y - box.y / double(PANGO_SCALE));
  pango_cairo_show_layout(cr, layout);
}

// One row of the page: its height and how it draws at its top.
struct Row {
  double height = 0;
  std::function<void(cairo_t*, double top)> draw;
};

Row gap(double points) { return Row{points, {}}; }

Row heading(const PageText& text, const std::string& title) {
  auto layout = std::make_shared<Layout>(text.make(title, TextStyle{kHeadingSize, true, false}));
  return Row{heightOf(layout->get()),
             [layout](cairo_t* cr, double top) { show(cr, layout->get(), kLeft, top); }};
}

Row leftText(const PageText& text, const std::string& value) {
  auto layout = std::make_shared<Layout>(text.make(value, kLabel));
  cutToWidth(layout->get(), kWidth);
  return Row{heightOf(layout->get()),
             [layout](cairo_t* cr, double top) { show(cr, layout->get(), kLeft, top); }};
}

Row rightText(const PageText& text, const std::string& value) {
  auto layout = std::make_shared<Layout>(text.make(value, kLabel));
  cutToWidth(layout->get(), kWidth);
  return Row{heightOf(layout->get()), [layout](cairo_t* cr, double top) {
               show(cr, layout->get(), kRight - widthOf(layout->get()), top);
             }};
}

// An amount in the order the store writes it ("1.369,36 €", "- ₹152.15") inside the
// right-to-left amount layout: the marks at both ends make it one left-to-right run, where the
// layout alone would move a symbol written after the amount, or a sign, to its other side.
std::string inStoreOrder(const std::string& amount) {
  return amount.empty() ? amount : "\u200E" + amount + "\u200E";
}

// A label at the left and its amount at the right, each centred on the row's height.
Row pair(const PageText& text, const std::string& label, TextStyle labelStyle, const std::string& amount,
         TextStyle amountStyle, bool labelInAmountFont = false) {
  auto left = std::make_shared<Layout>(text.make(label, labelStyle, labelInAmountFont));
  amountStyle.amount = true;
  auto right = std::make_shared<Layout>(text.make(inStoreOrder(amount), amountStyle));
  // The amount takes at most half the row; the label what is left beside it.
  cutToWidth(right->get(), kWidth / 2);
  cutToWidth(left->get(), kWidth - widthOf(right->get()) - kNameGap);
  const double height = std::max(heightOf(left->get()), heightOf(right->get()));
  return Row{height, [left, right, height](cairo_t* cr, double top) {
               show(cr, left->get(), kLeft, top + (height - heightOf(left->get())) / 2);
               show(cr, right->get(), kRight - widthOf(right->get()),
                    top + (height - heightOf(right->get())) / 2);
             }};
}

Row greyBar(const PageText& text, const std::string& left, const std::string& right) {
  const TextStyle style{kHeadingSize, true, false};
  auto l = std::make_shared<Layout>(text.make(left, style));
  auto r = std::make_shared<Layout>(text.make(right, style));
  return Row{kBarHeight, [l, r](cairo_t* cr, double top) {
               setColour(cr, kGrey);
               cairo_rectangle(cr, kLeft, top, kWidth, kBarHeight);
               cairo_fill(cr);
               show(cr, l->get(), kLeft + kBarPadding, top + (kBarHeight - heightOf(l->get())) / 2);
               show(cr, r->get(), kRight - kBarPadding - widthOf(r->get()),
                    top + (kBarHeight - heightOf(r->get())) / 2);
             }};
}

// A product row: the name cut with an ellipsis before the amount, then a grey divider.
Row itemRow(const PageText& text, const std::string& name, const std::string& amount) {
  TextStyle amountStyle = kLabel;
  amountStyle.amount = true;
  auto right = std::make_shared<Layout>(text.make(amount, amountStyle));
  auto left = std::make_shared<Layout>(text.make(name, kLabel));
  const double room =
      std::max(0.0, kWidth - 2 * kItemPadding - (amount.empty() ? 0 : widthOf(right->get()) + kNameGap));
  cutToWidth(left->get(), room);
  return Row{kItemHeight + kDivider, [left, right](cairo_t* cr, double top) {
               show(cr, left->get(), kLeft + kItemPadding, top + (kItemHeight - heightOf(left->get())) / 2);
               show(cr, right->get(), kRight - kItemPadding - widthOf(right->get()),
                    top + (kItemHeight - heightOf(right->get())) / 2);
               setColour(cr, kGrey);
               cairo_rectangle(cr, kLeft, top + kItemHeight, kWidth, kDivider);
               cairo_fill(cr);
             }};
}

struct Item {
  std::string name;
  std::string amount;
};

// The rows above the items, the items, and the rows after them (always printed).
struct Document {
  std::vector<Row> head;
  std::vector<Item> items;
  std::vector<Row> tail;
};

double heightOf(const std::vector<Row>& rows) {
  double sum = 0;
  for (const Row& row : rows) sum += row.height;
  return sum;
}

// The item rows that fit between head and tail; when some do not, the last one that fits
// counts the ones left out.
std::vector<Row> fittingItems(const PageText& text, const Document& doc) {
  const double room = (kBottom - kTop) - heightOf(doc.head) - heightOf(doc.tail);
  const double pitch = kItemHeight + kDivider;
  const auto fit = static_cast<std::size_t>(std::max(0.0, std::floor(room / pitch + 1e-9)));
  std::vector<Row> rows;
  if (doc.items.size() <= fit) {
    for (const Item& item : doc.items) rows.push_back(itemRow(text, item.name, item.amount));
    return rows;
  }
  if (fit == 0) return rows;
  for (std::size_t i = 0; i + 1 < fit; ++i)
    rows.push_back(itemRow(text, doc.items[i].name, doc.items[i].amount));
  rows.push_back(itemRow(text, "+ " + std::to_string(doc.items.size() - (fit - 1)) + " more item(s)", ""));
  return rows;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("The invoice could not be drawn: ") +
                             cairo_status_to_string(status));
  }
}

// The frame around the whole content area, its border inside it.
void drawFrame(cairo_t* cr) {
  setColour(cr, kCyan);
  cairo_set_line_width(cr, kBorder);
  cairo_rectangle(cr, kMargin + kBorder / 2, kMargin + kBorder / 2, kA4Width - 2 * kMargin - kBorder,
                  kA4Height - 2 * kMargin - kBorder);
  cairo_stroke(cr);
}

using Compose = std::function<Document(const PageText&)>;

std::string render(const InvoiceFonts& fonts, const Compose& compose) {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, kA4Width, kA4Height);
  cairo_t* cr = cairo_create(surface);
  try {
    check(cairo_surface_status(surface));
    {
      PageText text(cr, fonts);
      const Document doc = compose(text);
      drawFrame(cr);
      double y = kTop;
      auto place = [&](const std::vector<Row>& rows) {
        for (const Row& row : rows) {
          if (row.draw) row.draw(cr, y);
          y += row.height;
        }
      };
      place(doc.head);
      place(fittingItems(text, doc));
      place(doc.tail);
    }
    cairo_show_page(cr);
    check(cairo_status(cr));
  } catch (...) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  check(status);
  return bytes;
}

// The two parts of a split tender as the document shows them.
struct SplitTender {
  std::string cash;
  std::string other;
};

// The rows both documents open with, down to the "items" bar.
void openingRows(const PageText& t, std::vector<Row>& rows, const std::string& orderId,
                 const std::string& date, const std::optional<std::string>& outlet, const std::string& email,
                 const std::string& paymentMode, const std::string& paid,
                 const std::optional<SplitTender>& split) {
  rows.push_back(heading(t, "BRENNIX_POS"));
  rows.push_back(gap(10));
  rows.push_back(rightText(t, "OrderId :" + orderId));
  rows.push_back(gap(5));
  rows.push_back(rightText(t, "Date:" + date));
  rows.push_back(gap(10));
  if (outlet) {
    rows.push_back(leftText(t, *outlet));
    rows.push_back(gap(5));
  }
  rows.push_back(leftText(t, email));
  rows.push_back(gap(20));
  rows.push_back(gap(20));
  rows.push_back(greyBar(t, "Payment Method", "Amount"));
  rows.push_back(gap(5));
  if (split) {
    // Each part of a split tender under its own method.
    rows.push_back(pair(t, "CASH", TextStyle{15}, split->cash, TextStyle{15}));
    rows.push_back(gap(5));
    rows.push_back(pair(t, "OTHER PAYMENT", TextStyle{15}, split->other, TextStyle{15}));
  } else {
    rows.push_back(pair(t, upper(paymentMode), TextStyle{15}, paid, TextStyle{15}));
  }
  rows.push_back(gap(20));
  rows.push_back(greyBar(t, "items", upper("Price Details")));
  rows.push_back(gap(3));
}

// A discount reads as a deduction: "- 10% " for a percentage, "- " and the amount otherwise.
std::string offlineDiscountText(const nlohmann::ordered_json& discount, const std::string& symbol) {
  if (std::optional<double> value = fixedDiscountAmount(discount))
    return "- " + amountWithSymbol(*value, symbol);
  return getDiscountText(discount);
}

constexpr TextStyle kTotalLabel{14, true, false};
constexpr TextStyle kBoldAmount{14, true, false};
constexpr TextStyle kAmount{14, false, false};

// The row that makes the rows above the total add up to it, when they miss it by a rounding.
void roundingRow(const PageText& t, std::vector<Row>& tail, std::optional<double> difference,
                 const std::string& symbol, const CurrencyFormat& format) {
  if (!difference) return;
  tail.push_back(gap(5));
  tail.push_back(pair(t, "Rounding", kTotalLabel,
                      roundingText(*difference, amountWithSymbol(std::fabs(*difference), symbol, format)),
                      kAmount));
}

// The tender rows: cash, the other part when there is one, and the change handed back, so
// that cash + other - change is the total.
void tenderRows(const PageText& t, std::vector<Row>& tail, const std::string& cash, const std::string& other,
                bool hasOther, const std::string& change) {
  tail.push_back(gap(5));
  tail.push_back(pair(t, "Cash", TextStyle{14}, cash, kAmount, true));
  if (hasOther) {
    tail.push_back(gap(5));
    tail.push_back(pair(t, "Other Payment", TextStyle{14}, other, kAmount, true));
  }
  tail.push_back(gap(5));
  tail.push_back(pair(t, "Balance", kTotalLabel, change, kAmount));
}

}  // namespace

InvoiceFonts InvoiceFonts::fromAppFonts() {
  InvoiceFonts fonts;
  fonts.amountFamily = appFonts().arabic;
  return fonts;
}

std::string pricedText(const std::string& amount) {
  std::string priced = extractPriceAndCurrency(std::string_view(amount));
  if (priced.empty() && !amount.empty()) return amount;
  return priced;
}

std::string pricedText(const std::string& amount, const std::string& symbol) {
  const std::string text = amount + " " + symbol;
  std::string priced = extractPriceAndCurrency(std::string_view(text));
  if (priced.empty() && !amount.empty()) return symbol.empty() ? amount : text;
  return priced;
}

std::string onlineInvoicePdf(const std::optional<OrdersData>& maybeOrder, const InvoiceFonts& fonts) {
  const OrdersData order = maybeOrder.value_or(OrdersData{});
  const std::vector<TaxLines> taxes = order.taxLines.value_or(std::vector<TaxLines>{});
  consoleLine("invoice pdf");
  consoleLine("total: " + orEmpty(order.orderFormattedTotal) + " subtotal: " + orEmpty(order.cartSubtotal) +
              " discount: " + orEmpty(order.discount) +
              " tax: " + (taxes.empty() ? std::string("0") : orEmpty(taxes.front().total)) +
              " cash: " + orEmpty(order.cashPayHtml) + " balance: " + orEmpty(order.balance));
  return render(fonts, [&](const PageText& t) {
    Document doc;
    std::optional<std::string> outlet = "Outlet";
    if (order.outletData && order.outletData->outletName) outlet = order.outletData->outletName;
    const std::string total = pricedText(orEmpty(order.orderFormattedTotal));
    const SaleFigures figures = saleFigures(order, storedCurrencyFormat());
    std::optional<SplitTender> split;
    if (figures.cash > 0 && figures.other > 0)
      split = SplitTender{pricedText(orEmpty(order.cashPayHtml)), pricedText(orEmpty(order.cardPayHtml))};
    openingRows(t, doc.head, std::to_string(order.id.value_or(0)), orEmpty(order.orderDate), outlet,
                orEmpty(order.email), orEmpty(order.paymentMode), total, split);
    for (const Products& product : order.products.value_or(std::vector<Products>{})) {
      const std::string qty = std::to_string(product.qty.value_or(0));
      consoleLine("quantity and total price: " + qty + " " + orEmpty(product.productTotalPrice));
      // The unit price charged, so that quantity times it is the line's total.
      const std::string unit =
          product.productUnitPrice ? *product.productUnitPrice : orEmpty(product.productTotalPrice);
      doc.items.push_back({orEmpty(product.productName), qty + " * " + inStoreOrder(pricedText(unit))});
    }
    auto& tail = doc.tail;
    const CurrencyFormat format = storedCurrencyFormat();
    tail.push_back(gap(5));
    tail.push_back(pair(t, "Subtotal", kTotalLabel, pricedText(orEmpty(order.cartSubtotal)), kBoldAmount));
    tail.push_back(gap(5));
    tail.push_back(pair(t, "Discount", kTotalLabel,
                        asDeduction(orEmpty(order.discount), pricedText(orEmpty(order.discount))),
                        kBoldAmount));
    for (const TaxLines& tax : taxes) {
      tail.push_back(gap(5));
      tail.push_back(
          pair(t, "Tax (" + orEmpty(tax.title) + ")", kTotalLabel, pricedText(orEmpty(tax.total)), kAmount));
    }
    roundingRow(t, tail, orderRounding(order, format), extractPlainText(format.symbol.value_or("")), format);
    tail.push_back(gap(5));
    tail.push_back(pair(t, "Total", kTotalLabel, total, kAmount));
    tenderRows(t, tail, pricedText(orEmpty(order.cashPayHtml)), pricedText(orEmpty(order.cardPayHtml)),
               figures.other > 0, pricedText(orEmpty(order.balance)));
    return doc;
  });
}

std::string offlineInvoicePdf(const std::optional<OfflineOrderModel>& maybeOrder,
                              const std::vector<CartModel>& lines, const nlohmann::ordered_json& discount,
                              const InvoiceFonts& fonts) {
  const OfflineOrderModel order = maybeOrder.value_or(OfflineOrderModel{});
  const CreateOrderInputModel input = order.offlineOrders.value_or(CreateOrderInputModel{});
  const std::string symbol = input.currencyCode ? orEmpty(input.currencyCode->symbol) : "";
  std::string digits = order.zephId.value_or("");
  for (std::size_t at; (at = digits.find("zeph_")) != std::string::npos;) digits.erase(at, 5);
  std::string email;
  if (order.customersData && order.customersData->billing)
    email = orEmpty(order.customersData->billing->email);

  return render(fonts, [&](const PageText& t) {
    Document doc;
    // Every amount here was computed and written by the till: it is formatted from its number.
    const std::string tendered = orEmpty(input.tendered);
    const std::optional<double> tenderedValue = parseDecimal(tendered);
    const SaleFigures figures = saleFigures(order, storedCurrencyFormat());
    std::optional<SplitTender> split;
    if (figures.cash > 0 && figures.other > 0)
      split = SplitTender{amountWithSymbol(figures.cash, symbol), amountWithSymbol(figures.other, symbol)};
    openingRows(t, doc.head, order.zephId.value_or("0"), formatTimestamp(digits), std::nullopt, email,
                orEmpty(input.paymentMode),
                tenderedValue ? amountWithSymbol(*tenderedValue, symbol) : pricedText(tendered, symbol),
                split);
    for (const CartModel& line : lines) {
      // The unit price charged (the special price, times the weight bought).
      const double weight = line.boughtWeight && *line.boughtWeight > 0 ? *line.boughtWeight : 1;
      const std::string unit = amountWithSymbol(line.unitPrice().value_or(0) * weight, symbol);
      doc.items.push_back(
          {orEmpty(line.name), std::to_string(line.quantity.value_or(0)) + " * " + inStoreOrder(unit)});
    }
    auto& tail = doc.tail;
    tail.push_back(gap(5));
    tail.push_back(
        pair(t, "Subtotal", kTotalLabel, amountWithSymbol(getCartTotal(lines), symbol), kBoldAmount));
    if (discount.is_object() && !discount.empty()) {
      tail.push_back(gap(5));
      tail.push_back(pair(t, "Discount", kTotalLabel, offlineDiscountText(discount, symbol), kBoldAmount));
    }
    tail.push_back(gap(5));
    return doc;
  });
}

}  // namespace till
