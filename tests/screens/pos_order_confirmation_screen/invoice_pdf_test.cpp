// The invoice documents, read back with poppler: their rows, order, positions, page and fonts.

#include "screens/pos_order_confirmation_screen/invoice_pdf.h"

#include <gtest/gtest.h>
#include <poppler.h>

#include <algorithm>
#include <regex>
#include <set>

#include "../screens_fixture.h"
#include "helper/extensions.h"
#include "platform/async/clock.h"
#include "platform/ui/app_fonts.h"
#include "screens/order_rounding_table.h"
#include "support/console_capture.h"
#include "support/test_env.h"
#include "support/zone_guard.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

// A box on the page, top-down in points.
struct Box {
  // All four values are edges, not a width and height, and y grows downward, so a higher row has
  // the smaller top.
  double left, top, right, bottom;
};

// A PDF read back: pages, size, text, where a text stands, the embedded fonts.
class PdfReading {
 public:
  // Leaves page_ null when poppler cannot read the bytes or finds no page, so a test asks loaded()
  // or pages() before it reads anything. g_bytes_new copies the string, so the reading does not
  // depend on the caller's bytes.
  explicit PdfReading(const std::string& bytes) {
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    doc_ = poppler_document_new_from_bytes(data, nullptr, nullptr);
    g_bytes_unref(data);
    // Only the first page is kept, so text, boxes and size are those of page one; a document that
    // ran over to a second page shows up in pages() alone.
    if (doc_ && pages() > 0) page_ = poppler_document_get_page(doc_, 0);
  }
  // The reading owns one reference to the page and one to the document, so it is passed by
  // reference and not copied. The null checks cover bytes that did not load.
  ~PdfReading() {
    if (page_) g_object_unref(page_);
    if (doc_) g_object_unref(doc_);
  }
  bool loaded() const { return page_ != nullptr; }
  // Gives 0 for a document that did not load, which also lets the constructor ask before page_ is
  // set.
  int pages() const { return doc_ ? poppler_document_get_n_pages(doc_) : 0; }
  std::pair<double, double> size() const {
    double w = 0, h = 0;
    poppler_page_get_size(page_, &w, &h);
    return {w, h};
  }
  std::string text() const {
    // The returned text belongs to the caller and is freed with g_free after it is copied; null
    // becomes an empty string.
    char* t = poppler_page_get_text(page_);
    std::string out = t ? t : "";
    g_free(t);
    return out;
  }
  // Every place the text stands as whole words, letter case counting, top to bottom.
  std::vector<Box> find(const std::string& what) const {
    std::vector<Box> boxes;
    const double height = size().second;
    // Whole words and letter case both count, so "Total" does not match inside "Subtotal" and
    // "Cash" does not match "CASH". The tests rely on this to tell such labels apart.
    GList* found = poppler_page_find_text_with_options(
        page_, what.c_str(),
        static_cast<PopplerFindFlags>(POPPLER_FIND_CASE_SENSITIVE | POPPLER_FIND_WHOLE_WORDS_ONLY));
    for (GList* l = found; l; l = l->next) {
      auto* r = static_cast<PopplerRectangle*>(l->data);
      // These rectangles count y from the bottom of the page, so they are flipped by its height:
      // on a page 841.89 high, y1 = 700 and y2 = 712 become top 129.89 and bottom 141.89.
      boxes.push_back({r->x1, height - r->y2, r->x2, height - r->y1});
      poppler_rectangle_free(r);
    }
    g_list_free(found);
    // Sorting by top makes front() the highest place, which topOf takes as the text's row.
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.top < b.top; });
    return boxes;
  }
  // The boxes of every place the character stands.
  std::vector<Box> charBoxes(gunichar c) const {
    std::vector<Box> boxes;
    PopplerRectangle* rects = nullptr;
    guint count = 0;
    // A page without a text layout gives no boxes, so callers assert that the result is not empty
    // before they check its positions.
    if (!poppler_page_get_text_layout(page_, &rects, &count)) return boxes;
    const double height = size().second;
    const std::string all = text();
    guint index = 0;
    // Rectangle i belongs to character i of the page's text, not to byte i, so the index moves
    // once per UTF-8 character. In "₹7" the 7 starts at byte 3 but has index 1.
    for (const char* p = all.c_str(); *p && index < count; p = g_utf8_next_char(p), ++index) {
      if (g_utf8_get_char(p) == c)
        boxes.push_back(
            {rects[index].x1, height - rects[index].y2, rects[index].x2, height - rects[index].y1});
    }
    g_free(rects);
    return boxes;
  }
  // Collects the font names of the whole document: pages() is passed as the number of pages to
  // scan, and the loop goes on until poppler has nothing more to give. A name may be listed more
  // than once.
  std::vector<std::string> fonts() const {
    std::vector<std::string> names;
    PopplerFontInfo* info = poppler_font_info_new(doc_);
    PopplerFontsIter* iter = nullptr;
    while (poppler_font_info_scan(info, pages(), &iter)) {
      if (!iter) break;
      do {
        // A font can come without a name, and a std::string cannot be made from null, so such a
        // font is passed over.
        if (const char* name = poppler_fonts_iter_get_name(iter)) names.emplace_back(name);
      } while (poppler_fonts_iter_next(iter));
      poppler_fonts_iter_free(iter);
      // Each scan hands out a new iterator, so the freed one is cleared before the next round.
      iter = nullptr;
    }
    poppler_font_info_free(info);
    return names;
  }

 private:
  PopplerDocument* doc_ = nullptr;
  PopplerPage* page_ = nullptr;
};

// The inside of the frame (its 2 pt border and 10 pt inner margin).
constexpr Box kInside{32, 32, 563.28, 809.89};

// The limits are the A4 size less 32 points on each side: 595.28 - 32 = 563.28 and 841.89 - 32 =
// 809.89. Half a point of tolerance is allowed, so a right edge of 563.7 passes and one of 564
// does not.
bool inside(const Box& b) {
  return b.left >= kInside.left - 0.5 && b.right <= kInside.right + 0.5 && b.top >= kInside.top - 0.5 &&
         b.bottom <= kInside.bottom + 0.5;
}

// The middle height of a text's first place, for the order of the rows (texts of one row in
// different fonts share their middle, not their top).
double topOf(const PdfReading& pdf, const std::string& what) {
  // A text that is not on the page gives -1, which no real position has, so a missing row fails a
  // comparison instead of reading an empty list.
  auto boxes = pdf.find(what);
  return boxes.empty() ? -1 : (boxes.front().top + boxes.front().bottom) / 2;
}

// The totals agree with each other: 20 - 1 + 3 + 3 = 25, and 30 in cash less 5 back is 25 as well.
// The total comes as markup with an entity for the symbol, the other amounts as plain text, so
// both kinds of writing are covered.
Json invoiceOnlineOrder() {
  return Json{{"id", 1234},
              {"order_date", "Dec 14 2026"},
              {"outlet_data", {{"outlet_name", "Harbour Street"}}},
              {"email", "ada@example.com"},
              {"payment_mode", "cash"},
              {"order_formatted_total", "<span class=\"corvane-Price-currencySymbol\">&#8377;</span>25.00"},
              {"products",
               Json::array({{{"product_name", "Green Tea"}, {"qty", 2}, {"product_total_price", "₹12.50"}},
                            {{"product_name", "Rice"}, {"qty", 1}, {"product_total_price", "₹4.00"}}})},
              {"cart_subtotal", "₹20.00"},
              {"discount", "₹1.00"},
              {"tax_lines",
               Json::array({{{"title", "A"}, {"total", "₹3.00"}}, {{"title", "B"}, {"total", "₹3.00"}}})},
              {"cashPay_html", "₹30.00"},
              {"balance", "₹5.00"}};
}

// The default argument is evaluated at each call, so it takes the fonts loaded at that moment; the
// test without font files depends on that.
std::string online(const Json& order, InvoiceFonts fonts = InvoiceFonts::fromAppFonts()) {
  return onlineInvoicePdf(OrdersData::fromJson(order), fonts);
}

// The cart and the discount are JSON texts inside the JSON order, hence the dump() calls. One
// price is a string and the other a number, and both must count: 12.5 x 2 + 4 = 29.
OfflineOrderModel invoiceOfflineOrder(const std::string& zephId, const Json& discount) {
  Json cart = Json::array({{{"name", "Green Tea"}, {"price", "12.5"}, {"quantity", 2}},
                           {{"name", "Rice"}, {"price", 4}, {"quantity", 1}}});
  Json input{{"cart", cart.dump()},
             {"currency_code", {{"symbol", "₹"}, {"code", "INR"}}},
             {"payment_mode", "cash"},
             {"tendered", "30.0"},
             {"discount", discount.dump()}};
  return OfflineOrderModel::fromJson(
      Json{{"offlineOrders", input},
           {"zephId", zephId},
           {"customersData", {{"id", 7}, {"billing", {{"email", "walk-in@example.com"}}}}}});
}

// Decodes the cart and the discount and hands them to the invoice beside the order, which must
// carry its offlineOrders. Decoding problems are dropped here; a test that wants to see them
// passes its own callback.
std::string offline(const OfflineOrderModel& order) {
  const CreateOrderInputModel input = *order.offlineOrders;
  auto ignore = [](CreateOrderInputModel::Problem, const std::string&) {};
  return offlineInvoicePdf(order, input.cartLines(ignore), input.discountMap(ignore),
                           InvoiceFonts::fromAppFonts());
}

class InvoicePdfTest : public ::testing::Test {
 protected:
  // Skips instead of failing where there is no display or no font file. The fonts are loaded again
  // for each test, so one that swapped them does not affect the next.
  void SetUp() override {
    if (!initGtk()) GTEST_SKIP() << "no display";
    loadAppFonts(assetsFolder());
    if (!appFonts().arabic) GTEST_SKIP() << "the invoice fonts are missing: run scripts/setup";
  }
  // This member is built before SetUp loads the fonts, so a test that counts lines clears it
  // first.
  test::ConsoleCapture console;

 private:
};

TEST_F(InvoicePdfTest, TheOnlineInvoiceHasItsRowsInOrderOnOneA4Page) {
  PdfReading pdf(online(invoiceOnlineOrder()));
  ASSERT_TRUE(pdf.loaded());
  EXPECT_EQ(pdf.pages(), 1);
  EXPECT_NEAR(pdf.size().first, 595.28, 0.01);
  EXPECT_NEAR(pdf.size().second, 841.89, 0.01);
  // Listed from the top of the page to the bottom; the loop below depends on this order. Texts
  // that share a line are left out and compared with their neighbour further down.
  const char* rows[] = {
      "BRENNIX_POS",    "OrderId :1234", "Date:Dec 14 2026", "Harbour Street", "ada@example.com",
      "Payment Method", "CASH",          "PRICE DETAILS",    "Green Tea",      "Rice",
      "Subtotal",       "Discount",      "Tax (A)",          "Tax (B)",        "Total",
      "Balance"};
  // Starts at 0 so that even the first text fails when it is absent, since topOf then gives -1.
  // The comparison is strict, so two of these texts on one line fail too.
  double previous = 0;
  for (const char* row : rows) {
    const double top = topOf(pdf, row);
    EXPECT_GT(top, previous) << row;
    previous = top;
  }
  // "Amount" and "items" stand in their bars beside the left texts.
  EXPECT_NEAR(topOf(pdf, "Amount"), topOf(pdf, "Payment Method"), 1);
  EXPECT_NEAR(topOf(pdf, "items"), topOf(pdf, "PRICE DETAILS"), 1);
  // The order block stands at the right, the outlet at the left.
  EXPECT_NEAR(pdf.find("OrderId :1234").front().right, kInside.right, 1.5);
  EXPECT_NEAR(pdf.find("Harbour Street").front().left, kInside.left, 1.5);
  // Building the document also writes to the console. The item line there gives the quantity
  // first, while the page reads the other way round.
  EXPECT_TRUE(std::any_of(console.lines().begin(), console.lines().end(),
                          [](auto& l) { return l == "invoice pdf"; }));
  EXPECT_TRUE(std::any_of(console.lines().begin(), console.lines().end(),
                          [](auto& l) { return l == "quantity and total price: 2 ₹12.50"; }));
}

TEST_F(InvoicePdfTest, AmountsAreInTheAppFontRightToLeftAtTheRowsEnd) {
  PdfReading pdf(online(invoiceOnlineOrder()));
  auto fonts = pdf.fonts();
  // The name is searched for as a part of the font's name, so anything around it does not matter.
  EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [](auto& f) {
    return f.find("NotoSansArabic-Medium") != std::string::npos;
  })) << ::testing::PrintToString(fonts);
  EXPECT_NE(pdf.text().find("₹"), std::string::npos);
  // "2 * ₹12.50" laid out right to left reads "₹12.50 * 2", ending at the item row's padding.
  auto row = pdf.find("₹12.50 * 2");
  ASSERT_EQ(row.size(), 1u) << pdf.text();
  // The item row has 5 points of padding, so the amount should end near 563.28 - 5 = 558.28.
  EXPECT_NEAR(row.front().right, kInside.right - 5, 1.5);
  EXPECT_NEAR((row.front().top + row.front().bottom) / 2, topOf(pdf, "Green Tea"), 1.5);
}

// The loopback store's line (qty 3, line total 28.50) shows its unit price charged.
TEST_F(InvoicePdfTest, TheOnlineRowsShowTheUnitPriceCharged) {
  // The unit price is given beside the line total, and 3 x 9.50 = 28.50. The row must take the
  // unit price, because "₹28.50 * 3" would read as three times what was charged.
  Json order = invoiceOnlineOrder();
  order["products"] = Json::array({{{"product_name", "Espresso"},
                                    {"qty", 3},
                                    {"product_unit_price", "₹9.50"},
                                    {"product_total_price", "₹28.50"},
                                    {"total_price", "₹28.50"}}});
  PdfReading pdf(online(order));
  EXPECT_FALSE(pdf.find("₹9.50 * 3").empty()) << pdf.text();
  EXPECT_TRUE(pdf.find("₹28.50 * 3").empty()) << pdf.text();
}

TEST_F(InvoicePdfTest, AbsentFieldsPrintTheirDefaults) {
  // The order holds nothing but one product with a name, so every other field has to fall back:
  // the id to 0, the outlet to the word "Outlet", and the labels stand without amounts from the
  // store.
  PdfReading pdf(online(Json{{"products", Json::array({{{"product_name", "Loose"}}})}}));
  const std::string text = pdf.text();
  for (const char* expected : {"OrderId :0", "Outlet", "Subtotal", "Balance"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // "0 * " (no price) beside the name.
  EXPECT_NEAR(topOf(pdf, "*0"), topOf(pdf, "Loose"), 1.5) << text;
}

TEST_F(InvoicePdfTest, ManyProductsStayOnOnePageWithTheTotalsInsideTheFrame) {
  Json order = invoiceOnlineOrder();
  Json products = Json::array();
  // Forty rows are more than the page can hold. The invoice must then drop rows and say how many,
  // not push the totals out of the frame or onto a second page.
  for (int i = 1; i <= 40; ++i) {
    products.push_back(
        {{"product_name", "Product " + std::to_string(i)}, {"qty", 1}, {"product_total_price", "₹1.00"}});
  }
  // Markup in a name has to be printed letter by letter, not read as bold or italic text. The
  // price without a number in the next product has to appear as it stands.
  products[0]["product_name"] = "<b>Bold</b> & <i>Co</i>";
  products[1]["product_total_price"] = "abc";
  order["products"] = products;
  PdfReading pdf(online(order));
  EXPECT_EQ(pdf.pages(), 1);
  auto balance = pdf.find("Balance");
  // Asserted, not just expected, because front() below needs a box to exist.
  ASSERT_EQ(balance.size(), 1u);
  EXPECT_TRUE(inside(balance.front()));
  std::smatch more;
  const std::string text = pdf.text();
  ASSERT_TRUE(std::regex_search(text, more, std::regex(R"(\+ (\d+) more item\(s\))"))) << text;
  std::set<std::string> shown;
  // The digits are captured whole, so "Product 1" and "Product 12" count as two names, and the set
  // counts each name once.
  const std::regex name(R"(Product (\d+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it) {
    shown.insert((*it)[1]);
  }
  // The first product's name is the markup one.
  EXPECT_EQ(1 + static_cast<int>(shown.size()) + std::stoi(more[1]), 40) << text;
  // The line that counts the dropped rows must itself fit into the frame.
  EXPECT_TRUE(inside(pdf.find("more item(s)").front()));
  EXPECT_NE(text.find("<b>Bold</b> & <i>Co</i>"), std::string::npos) << text;
  EXPECT_FALSE(pdf.find("abc * 1").empty()) << text;
}

// A store's 10,000-character texts keep to their cells: a tax title once ran over its amount
// and off the page.
TEST_F(InvoicePdfTest, LongTextsAreCutWithAnEllipsisToTheirColumns) {
  Json order = invoiceOnlineOrder();
  // The title is cut while the amount beside it must stay whole, so the amount uses a digit that
  // can be told apart on the page.
  order["tax_lines"] = Json::array({{{"title", std::string(10000, 'W')}, {"total", "₹7.77"}}});
  order["products"][0]["product_name"] = std::string(10000, 'M');
  order["order_date"] = std::string(10000, 'D');
  PdfReading pdf(online(order));
  EXPECT_EQ(pdf.pages(), 1);
  const std::string text = pdf.text();
  EXPECT_NE(text.find("\u2026"), std::string::npos) << text.substr(0, 500);
  // Three texts of 10,000 characters went in, so a page text below 3000 bytes shows that the cut
  // parts are really gone and not just drawn outside the visible area.
  EXPECT_LT(text.size(), 3000u);
  auto rightmost = [](const std::vector<Box>& boxes) {
    double right = 0;
    for (const Box& b : boxes) right = std::max(right, b.right);
    return right;
  };
  const std::vector<Box> title = pdf.charBoxes('W');
  // No other value of this order contains a 7, so the boxes found are the three sevens of "₹7.77".
  // A changed amount in the base order could break the count asserted below.
  const std::vector<Box> amount = pdf.charBoxes('7');
  ASSERT_FALSE(title.empty());
  ASSERT_EQ(amount.size(), 3u) << text.substr(0, 500);
  EXPECT_TRUE(std::all_of(title.begin(), title.end(), inside));
  EXPECT_TRUE(std::all_of(amount.begin(), amount.end(), inside));
  // Finds the left edge of the amount. The last letter of the title must end before it, so the two
  // columns do not overlap.
  double amountLeft = kInside.right;
  for (const Box& b : amount) amountLeft = std::min(amountLeft, b.left);
  EXPECT_LT(rightmost(title), amountLeft);
  EXPECT_NEAR(rightmost(amount), kInside.right, 1.5);
  for (gunichar c : {'M', 'D'}) {
    const std::vector<Box> cut = pdf.charBoxes(c);
    ASSERT_FALSE(cut.empty()) << static_cast<char>(c);
    EXPECT_TRUE(std::all_of(cut.begin(), cut.end(), inside)) << static_cast<char>(c);
    // An upper bound instead of an exact count, because these letters also stand in labels such as
    // "Payment Method" and "Discount".
    EXPECT_LT(cut.size(), 200u) << static_cast<char>(c);
  }
  EXPECT_FALSE(pdf.find("Balance").empty());
}

TEST_F(InvoicePdfTest, TheOfflineInvoiceShowsItsKeyDateCustomerAndDiscount) {
  // The same order in two time zones, and once with a discount. A null discountText also asks that
  // no Discount row is printed at all.
  struct Row {
    const char* zone;
    Json discount;
    const char* date;
    const char* discountText;  // as read on paper; null: no Discount row
  } rows[] = {
      {"UTC", Json::object(), "Date:Mon Dec 14, 2026", nullptr},
      {"Asia/Kolkata", Json::object(), "Date:Tue Dec 15, 2026", nullptr},
      // A deduction reads as the store writes it, its sign in front.
      {"UTC", Json{{"type", "Percent"}, {"amount", 10}}, "Date:Mon Dec 14, 2026", "- 10%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zone + std::string(" ") + row.discount.dump());
    // The date comes from the number in the order's key, read in the local zone. Kolkata is five
    // and a half hours ahead of UTC, so the same moment is 05:29:59 on the next day there. The
    // zone has to be set before the document is built.
    ZoneGuard zone(row.zone);
    PdfReading pdf(offline(invoiceOfflineOrder("zeph_1797292799999", row.discount)));  // 23:59:59.999 UTC
    ASSERT_EQ(pdf.pages(), 1);
    const std::string text = pdf.text();
    EXPECT_FALSE(pdf.find("OrderId :zeph_1797292799999").empty()) << text;
    EXPECT_FALSE(pdf.find(row.date).empty()) << text;
    EXPECT_FALSE(pdf.find("walk-in@example.com").empty()) << text;
    EXPECT_FALSE(pdf.find("₹12.50 * 2").empty()) << text;
    // 12.5 × 2 + 4
    EXPECT_FALSE(pdf.find("₹29.00").empty()) << text;
    // These are words of the online invoice that the offline one does not print. The search is by
    // whole word and letter case, so "CASH" and "Subtotal" may still be there.
    for (const char* absent : {"Outlet", "Tax", "Total", "Cash", "Balance"}) {
      EXPECT_TRUE(pdf.find(absent).empty()) << absent;
    }
    if (row.discountText) {
      // The discount must stand below the subtotal, with its value on the same line as its label.
      EXPECT_GT(topOf(pdf, "Discount"), topOf(pdf, "Subtotal"));
      EXPECT_NEAR(topOf(pdf, row.discountText), topOf(pdf, "Discount"), 1.5) << text;
    } else {
      EXPECT_TRUE(pdf.find("Discount").empty()) << text;
    }
  }
}

// The till's own amounts with machine digits, in a "." store, a "," store and a store that
// writes the symbol after the amount: never read back as thousands, grouped and written with
// the store's separators, the symbol where the store's pattern puts it; rows are the unit price
// charged, so they add up to the subtotal.
TEST_F(InvoicePdfTest, TheOfflineInvoicesAmountsInEveryStoreFormat) {
  // The lines come to 3 x 1.10 = 3.30, 0.5 x 10.10 = 5.05, the special price 3.80 and 1234.50,
  // together 1246.65. The weighed line shows 5.05 as its unit price with quantity 1, so price
  // times quantity still gives what was charged.
  const Json cart =
      Json::array({{{"name", "Tea"}, {"price", "1.10"}, {"quantity", 3}},
                   {{"name", "Apples"}, {"price", "10.10"}, {"quantity", 1}, {"boughtWeight", 0.5}},
                   {{"name", "Green Tea"}, {"price", "4.20"}, {"special", "3.80"}, {"quantity", 1}},
                   {{"name", "Oven"}, {"price", "1234.50"}, {"quantity", 1}}});
  struct Store {
    CurrencyFormat format;
    const char* symbol;
    std::vector<std::string> shown;  // 3 x 1.10, 0.5 x 10.10, 3.80, 1234.50; subtotal; discount; tendered
  };
  // The format with no decimals rounds each figure: 3.80 reads $4, 1234.50 reads $1,235 and the
  // subtotal 1246.65 reads $1,247. The one with three decimals fills up with zeros.
  const Store stores[] = {
      {{"&#36;", "%s%v", "2", ",", "."},
       "$",
       {"$1.10 * 3", "$5.05 * 1", "$3.80 * 1", "$1,234.50 * 1", "Subtotal$1,246.65", "Discount- $2.00",
        "CASH$1,250.80"}},
      {{"&euro;", "%v&nbsp;%s", "2", ".", ","},
       "€",
       {"1,10 € * 3", "5,05 € * 1", "3,80 € * 1", "1.234,50 € * 1", "Subtotal1.246,65 €", "Discount- 2,00 €",
        "CASH1.250,80 €"}},
      {{"kr", "%v %s", "2", " ", ","},
       "kr",
       {"1,10 kr * 3", "5,05 kr * 1", "3,80 kr * 1", "1 234,50 kr * 1", "Subtotal1 246,65 kr",
        "Discount- 2,00 kr", "CASH1 250,80 kr"}},
      {{"&#36;", "%s%v", "0", ",", "."}, "$", {"$1 * 3", "$5 * 1", "$4 * 1", "$1,235 * 1", "Subtotal$1,247"}},
      {{"&euro;", "%v %s", "3", ".", ","}, "€", {"1,100 € * 3", "5,050 € * 1", "Subtotal1.246,650 €"}},
  };
  for (const Store& store : stores) {
    SCOPED_TRACE(store.symbol + std::string(" ") + *store.format.numDecimals);
    // Must be set before the document is built. The lambda refers to the loop's store, so it may
    // not stay in place after the test.
    setCurrencyFormatSource([&] { return store.format; });
    Json input{{"cart", cart.dump()},
               {"currency_code", {{"symbol", store.symbol}}},
               {"payment_mode", "cash"},
               {"tendered", "1250.8000000000002"},
               {"discount", R"({"type":"Fixed","amount":"2"})"}};
    PdfReading pdf(
        offline(OfflineOrderModel::fromJson(Json{{"offlineOrders", input}, {"zephId", "zeph_1"}})));
    std::string text = pdf.text();
    // Without the line breaks a label and its amount follow each other directly, so
    // "Subtotal$1,246.65" also proves that the amount belongs to that label.
    std::erase(text, '\n');
    for (const std::string& amount : store.shown)
      EXPECT_NE(text.find(amount), std::string::npos) << amount << "\n" << text;
    // "3300" and "1250800" would be machine decimals taken for grouped digits, "4.20" the price
    // before the special one, and "10.10" the price of a full weight unit.
    for (const char* wrong : {"3300", "1250800", "4.20", "10.10"})
      EXPECT_EQ(text.find(wrong), std::string::npos) << wrong << "\n" << text;
  }
  // The source outlives the test while the stores it refers to do not, so it is put back here.
  setCurrencyFormatSource({});
}

// The store's price markup in a "," store, as the store writes it.
std::string euroMarkup(const std::string& amount) {
  // The amount must already be in the store's writing, such as "67,20", since it goes into the
  // markup unchanged. On the page it reads "67,20 €".
  return "<span class=\"corvane-Price-amount amount\"><bdi>" + amount +
         "&nbsp;<span class=\"corvane-Price-currencySymbol\">&euro;</span></bdi></span>";
}

// A split tender (20 by bank transfer, 60 in cash, 12,80 back) in a "," store whose rows miss
// its total by the cent it rounded away: every part has its row, in the store's writing, and
// the rows add up to the total as printed.
TEST_F(InvoicePdfTest, AnOnlineSplitTenderAddsUpInTheStoresFormat) {
  setCurrencyFormatSource([] { return CurrencyFormat{"&euro;", "%v&nbsp;%s", "2", ".", ","}; });
  Json order = invoiceOnlineOrder();
  order["payment_mode"] = "cash";  // the method chosen last
  // The total is given as a plain number and as markup; both must name the same amount, as must
  // the plain and marked-up tender parts below.
  order["order_total"] = "67.20";
  order["order_formatted_total"] = euroMarkup("67,20");
  order["products"] =
      Json::array({{{"product_name", "Oven"}, {"qty", 1}, {"product_total_price", euroMarkup("1.369,36")}}});
  order["cart_subtotal"] = euroMarkup("74,25");
  order["discount"] = euroMarkup("12,43");
  order["tax_lines"] = Json::array({{{"title", "VAT"}, {"total", euroMarkup("5,37")}}});
  order["cashPay"] = "60.00";
  order["cardPay"] = "20.00";
  order["cashPay_html"] = euroMarkup("60,00");
  order["cardPay_html"] = euroMarkup("20,00");
  order["balance"] = euroMarkup("12,80");
  PdfReading pdf(online(order));
  std::string text = pdf.text();
  std::erase(text, '\n');
  // Computed here: 74.25 - 12.43 + 5.37 = 67.19, one cent short of 67.20; 60 + 20 - 12.80 = 67.20.
  for (const char* shown : {"CASH60,00 €", "OTHER PAYMENT20,00 €", "1.369,36 € * 1", "Subtotal74,25 €",
                            "Discount- 12,43 €", "Tax (VAT)5,37 €", "Rounding+ 0,01 €", "Total67,20 €",
                            "Cash60,00 €", "Other Payment20,00 €", "Balance12,80 €"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  // The euro sign takes three bytes and the space one, so at + 4 is the byte after both; at the
  // very end of the text it is the closing zero, which is no digit. isdigit needs the cast because
  // bytes of UTF-8 characters can be negative as char.
  for (std::size_t at = text.find("€ "); at != std::string::npos; at = text.find("€ ", at + 1))
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(text[at + 4])))
        << text;                                             // no symbol before an amount
  EXPECT_EQ(text.find("80,00"), std::string::npos) << text;  // no part shows both together

  // Rows that add up get no rounding row; a gap larger than a rounding is not called one.
  for (const char* tax : {"5,38", "9,00"}) {
    // With 5,38 the rows give 74.25 - 12.43 + 5.38 = 67.20, exactly the total. With 9,00 they give
    // 70.82, which is 3.62 too much for a rounding.
    order["tax_lines"][0]["total"] = euroMarkup(tax);
    PdfReading other(online(order));
    EXPECT_TRUE(other.find("Rounding").empty()) << tax;
  }
  setCurrencyFormatSource({});
}

// The invoice's rows add up to its total in every store format: a rounding gap stands in a
// row of its own just above the total, signed as the discount is.
TEST_F(InvoicePdfTest, TheOnlineRowsAddUpToTheTotal) {
  for (const RoundingStore& store : roundingStores()) {
    for (int gap : kRoundingGaps) {
      SCOPED_TRACE(std::string(store.name) + " gap " + std::to_string(gap));
      setCurrencyFormatSource([&] { return store.format(); });
      PdfReading pdf(online(roundingOrder(store, gap)));
      std::string text = pdf.text();
      std::erase(text, '\n');
      // An empty value means that no rounding row may appear for this store and gap.
      const std::optional<double> rounding = expectedRounding(store, gap);
      // Each row's figure stands between its label and the next row's.
      std::vector<std::string> labels{"Subtotal", "Discount", "Tax (VAT)", "Total", "Cash"};
      // Position 3 lies between the tax and the total, so figures[3] is the rounding further down.
      if (rounding) labels.insert(labels.begin() + 3, "Rounding");
      std::vector<std::string> figures;
      // The search starts at this heading because the payment block above it has amounts of its
      // own.
      std::size_t from = text.find("PRICE DETAILS");
      // Cuts out the text between one label and the next. "Cash" only marks the end of the total's
      // figure, so there is one figure fewer than labels and the last figure is the total.
      for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        const std::size_t begin = text.find(labels[i], from);
        const std::size_t end = text.find(labels[i + 1], begin);
        ASSERT_NE(end, std::string::npos) << labels[i + 1] << "\n" << text;
        figures.push_back(text.substr(begin + labels[i].size(), end - begin - labels[i].size()));
        from = end;
      }
      double sum = 0;
      // Adds everything before the total. The discount is added too, so its printed minus sign has
      // to come through store.read.
      for (std::size_t i = 0; i + 1 < figures.size(); ++i) sum += store.read(figures[i]);
      EXPECT_NEAR(sum, store.read(figures.back()), 1e-9) << text;
      if (rounding) {
        // The sign and the space after it are part of the printed figure: a gap that lowers the
        // total starts with "- ", one that raises it with "+ ".
        EXPECT_EQ(figures[3].substr(0, 2), *rounding < 0 ? "- " : "+ ") << text;
        EXPECT_NEAR(store.read(figures[3]), *rounding, 1e-9) << text;
      } else {
        EXPECT_EQ(text.find("Rounding"), std::string::npos) << text;
      }
    }
  }
  setCurrencyFormatSource({});
}

TEST_F(InvoicePdfTest, AnUnreadableCartOrDiscountLeavesOutOnlyItsRows) {
  OfflineOrderModel order = invoiceOfflineOrder("zeph_1797292799999", Json::object());
  // This text is no JSON and counts as a problem. The discount on the next line is valid JSON but
  // a string, so it gives no discount and no problem.
  order.offlineOrders->cart = "[not json";
  order.offlineOrders->discount = "\"Percent\"";
  auto problems = 0;
  auto count = [&](CreateOrderInputModel::Problem, const std::string&) { ++problems; };
  auto lines = order.offlineOrders->cartLines(count);
  auto discount = order.offlineOrders->discountMap(count);
  EXPECT_EQ(problems, 1);  // a text that decodes to no map is not a failure
  PdfReading pdf(offlineInvoicePdf(order, lines, discount, InvoiceFonts::fromAppFonts()));
  EXPECT_TRUE(pdf.find("Green Tea").empty());
  EXPECT_TRUE(pdf.find("Discount").empty());
  // With no readable lines the subtotal is still printed, as zero.
  EXPECT_FALSE(pdf.find("₹0.00").empty()) << pdf.text();
}

TEST_F(InvoicePdfTest, WithoutTheFontFilesTheDocumentStillBuilds) {
  TempDir empty;
  // Drops what loading the real fonts wrote, so the count below covers only the load from the
  // empty folder.
  console.clear();
  loadAppFonts(empty.path());
  EXPECT_FALSE(appFonts().arabic);
  EXPECT_EQ(std::count_if(console.lines().begin(), console.lines().end(),
                          [](auto& l) {
                            return l.find("NotoSansArabic-Medium.ttf could not be read") != std::string::npos;
                          }),
            1);
  PdfReading pdf(online(invoiceOnlineOrder()));
  // The real fonts come back right after the build and before the first ASSERT, which would leave
  // the test early when it fails.
  loadAppFonts(assetsFolder());
  ASSERT_TRUE(pdf.loaded());
  EXPECT_EQ(pdf.pages(), 1);
  auto fonts = pdf.fonts();
  // The document may use other fonts, but the app font must not be among them when its file was
  // not there.
  EXPECT_TRUE(std::none_of(fonts.begin(), fonts.end(), [](auto& f) {
    return f.find("NotoSansArabic") != std::string::npos;
  })) << ::testing::PrintToString(fonts);
  EXPECT_FALSE(pdf.find("Balance").empty());
}

TEST(InvoicePricedText, AnAmountWithoutANumberPrintsAsItIs) {
  // A null symbol selects the form of pricedText that takes only the amount, with any symbol
  // inside it. An empty symbol goes to the two-argument form and adds nothing, not even a space.
  struct Row {
    const char* amount;
    const char* symbol;
    const char* expected;
  } rows[] = {
      {"", nullptr, ""},       {"abc", nullptr, "abc"}, {"₹12.5", nullptr, "₹12.50"}, {"", "₹", ""},
      {"12.5", "₹", "₹12.50"}, {"abc", "₹", "abc ₹"},   {"abc", "", "abc"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.symbol ? pricedText(row.amount, row.symbol) : pricedText(row.amount), row.expected)
        << row.amount;
  }
}

}  // namespace
