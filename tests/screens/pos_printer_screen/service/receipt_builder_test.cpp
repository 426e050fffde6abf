/*
 * Builds receipts from online and offline orders and compares them with bytes worked out by hand.
 * B joins the expected bytes; EXPECT_BYTES compares a whole sequence and EXPECT_HAS looks for one
 * element inside a receipt. Where the paper matters more than the commands, printedLines and
 * paperLines play the printer and turn the bytes back into lines. Cashier, currency and logo path
 * reach the builder through the fixture's context, which a test changes before it builds. The
 * default logo path names no file, so pictures appear only in the tests that set one.
 */
#include "screens/pos_printer_screen/service/receipt_builder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Database/format_timestamp.h"
#include "screens/order_rounding_table.h"
#include "support/console_capture.h"
#include "support/test_env.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// Bytes written as the tests read them: byte lists and texts, one after the other.
struct Piece {
  // Takes ints so that command bytes can be listed without casts; each must lie in 0 to 255, since
  // the cast keeps only the low byte.
  Piece(std::initializer_list<int> bytes) {
    for (int b : bytes) value.push_back(static_cast<std::uint8_t>(b));
  }
  // The text ends at its first NUL, so zero bytes have to be given in a byte list.
  Piece(const char* text) : Piece(std::string(text)) {}
  // Bytes are taken as they stand, with no conversion to Latin-1. A pound sign must be written as
  // 0xA3, because as UTF-8 it would be two bytes.
  Piece(const std::string& text) {
    for (char c : text) value.push_back(static_cast<std::uint8_t>(c));
  }
  ReceiptBytes value;
};
ReceiptBytes B(std::initializer_list<Piece> pieces) {
  ReceiptBytes out;
  for (const Piece& p : pieces) out.insert(out.end(), p.value.begin(), p.value.end());
  return out;
}

// An empty part counts as found in any non-empty receipt, so an expected part must have bytes in
// it to prove something.
bool contains(const ReceiptBytes& bytes, const ReceiptBytes& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}
std::string asText(const ReceiptBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Two digits and a blank for each byte, so a failed comparison can be read and searched as
// commands.
std::string hex(const ReceiptBytes& bytes) {
  std::string out;
  static const char* digits = "0123456789ABCDEF";
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
    out += ' ';
  }
  return out;
}
// Both sides are compared as hex text, because a failure then shows the commands and not raw
// control characters.
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(hex(actual), hex(expected))
// The arguments are named again in the message, which is evaluated only when the check fails.
#define EXPECT_HAS(actual, part) EXPECT_TRUE(contains(actual, part)) << hex(part) << "\n  in " << hex(actual)

// The end of each receipt: ESC d 2 feeds two lines, five line feeds follow, and GS V 0 cuts the
// paper.
const ReceiptBytes kClosing = B({{0x1B, 0x64, 0x02, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30}});

class ReceiptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context.user = LoginPageModel::fromJson(Json::parse(R"({"first_name":"Maria","last_name":"Lind"})"));
    context.currency = CurrencyDetails::fromJson(Json::parse(
        R"({"currency_format_symbol":"&pound;","currency_format":"%s%v","corvane_currency":"GBP"})"));
    // A path inside the empty temporary folder. Nothing is written there, so the builder leaves
    // the picture out and the receipts stay short enough to compare.
    context.logoPath = dir.file("no-logo.png");
  }

  static OrdersData order(const std::string& json) { return OrdersData::fromJson(Json::parse(json)); }
  // input is the sale as it was stored, and rest holds the fields beside it, such as the customer.
  // input is set last, so an "offlineOrders" inside rest would be overwritten.
  static OfflineOrderModel offline(const Json& input, const Json& rest = Json::object()) {
    Json o = rest;
    o["offlineOrders"] = input;
    // The key appears in the heading and its digits give the date of the sale, so an offline order
    // always gets one here.
    if (!o.contains("zephId")) o["zephId"] = "zeph_1765000000000";
    return OfflineOrderModel::fromJson(o);
  }
  ReceiptBytes online(const std::string& json) {
    OrdersData o = order(json);
    return generateReceiptBytes(&o, nullptr, context);
  }
  ReceiptBytes offlineReceipt(const Json& input, const Json& rest = Json::object()) {
    OfflineOrderModel o = offline(input, rest);
    return generateReceiptBytes(nullptr, &o, context);
  }

  // A picture file of 150 × 150 whose pixel (x, y) has the colour paint gives (RGBA).
  std::string picture(const std::string& name, std::function<std::uint32_t(int, int)> paint) {
    // A new pixbuf has undefined contents, so each of its pixels has to be painted below.
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 150, 150);
    guchar* px = gdk_pixbuf_get_pixels(p);
    // Rows may be padded, so a row starts at y × stride and not at y × 600.
    const int stride = gdk_pixbuf_get_rowstride(p);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 150; ++x) {
        // The colour is packed as 0xRRGGBBAA: 0x000000FF is opaque black and 0x00000000 is fully
        // transparent.
        std::uint32_t c = paint(x, y);
        guchar* q = px + y * stride + x * 4;
        q[0] = c >> 24, q[1] = (c >> 16) & 255, q[2] = (c >> 8) & 255, q[3] = c & 255;
      }
    std::string path = dir.file(name);
    EXPECT_TRUE(gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr));
    // The pixbuf is owned here and released once the file is written; the tests work with the
    // path.
    g_object_unref(p);
    return path;
  }

  test::TempDir dir;
  ReceiptContext context;
  test::ConsoleCapture console;
};

// ---- Elements and the tracked style

TEST_F(ReceiptTest, WithNeitherOrderOnlyTheClosingBytesAreWritten) {
  EXPECT_BYTES(generateReceiptBytes(nullptr, nullptr, context), kClosing);
}

TEST_F(ReceiptTest, TheOnlineReceiptOfASmallOrderByteForByte) {
  ReceiptBytes bytes =
      online(R"({"id":42,"currency":"&pound;","billing":{"fname":"Ann","lname":"Lee","phone":"555"},
      "order_date":"2026-12-14","email":"ann@x.example",
      "products":[{"product_name":"Tea","qty":2,"total_price":"12.5"}],
      "cart_subtotal":"<span>&pound;25.00</span>","tax_lines":[{"title":"VAT","total":"1.25"}],
      "order_total":"26.25","cashPay_html":"30","cardPay_html":"0","balance":"3.75","pos_order_note":"",
      "outlet_data":{"outlet_name":"Main","outlet_address":"1 High St","outlet_city":"York",
                     "outlet_state":"YK","outlet_country":"GB","outlet_postcode":"Y1"}})");
  // ESC $ 0 0 moves to the left edge, which is how each printed line starts.
  const Piece left0 = {0x1B, 0x24, 0x00, 0x00};
  // The label needs the command for left alignment only when the line before ended right-aligned,
  // and fromRight says so. The amount then switches to the right again, and 0xA3 is the pound sign
  // in Latin-1.
  auto totalRow = [&](const std::string& label, bool fromRight, const std::string& value, Piece pos) {
    return B({left0,
              fromRight ? Piece{0x1B, 0x61, 0x30, 0x1C, 0x2E} : Piece{0x1C, 0x2E},
              label,
              pos,
              {0x1B, 0x61, 0x32, 0x1C, 0x2E, 0xA3},
              value,
              {0x0A}});
  };
  // Style commands appear only where the style changes. "Point Of Sale" adds bold and size but no
  // alignment, because centring is still on from the heading; the customer's line then has to
  // reset all three.
  ReceiptBytes expected = B({
      left0,
      {0x1B, 0x61, 0x31, 0x1C, 0x2E},
      "Tax Invoice/Bill of Supply #42",
      {0x0A},
      left0,
      {0x1B, 0x45, 0x01, 0x1D, 0x21, 0x01, 0x1C, 0x2E},
      "Point Of Sale",
      {0x0A},
      {0x1B, 0x64, 0x01},
      left0,
      {0x1B, 0x61, 0x30, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00, 0x1C, 0x2E},
      "Customers: Ann Lee",
      {0x0A},
      left0,
      {0x1C, 0x2E},
      "Date: 2026-12-14",
      {0x0A},
      left0,
      {0x1C, 0x2E},
      "Email: ann@x.example",
      {0x0A},
      left0,
      {0x1C, 0x2E},
      "Phone Number: 555",
      {0x0A},
      left0,
      {0x1C, 0x2E},
      std::string(32, '-'),
      {0x0A},
      left0,
      {0x1B, 0x45, 0x01, 0x1C, 0x2E},
      "Products",
      {0x1B, 0x24, 0xCF, 0x00, 0x1B, 0x61, 0x32, 0x1C, 0x2E},
      "Qty",
      {0x1B, 0x24, 0x34, 0x01, 0x1C, 0x2E},
      "Total",
      {0x0A},
      left0,
      {0x1B, 0x61, 0x30, 0x1B, 0x45, 0x00, 0x1C, 0x2E},
      std::string(32, '-'),
      {0x0A},
      left0,
      {0x1C, 0x2E},
      "Tea",
      {0x1B, 0x24, 0xE6, 0x00, 0x1B, 0x61, 0x32, 0x1C, 0x2E},
      "2",
      {0x1B, 0x24, 0x28, 0x01, 0x1C, 0x2E, 0xA3},
      "25.00",
      {0x0A},
      {0x1B, 0x64, 0x01},
  });
  auto append = [&](const ReceiptBytes& more) { expected.insert(expected.end(), more.begin(), more.end()); };
  // The position follows from the length of the amount: £25.00 has 6 characters, 366 − 11.625 × 6
  // = 296.25, printed at 296 or 0x0128. £0.00 has 5, which gives 307.875 and so 308 or 0x0134.
  append(totalRow("Subtotal", true, "25.00", {0x1B, 0x24, 0x28, 0x01}));
  append(totalRow("Discount", true, "0.00", {0x1B, 0x24, 0x34, 0x01}));
  append(totalRow("Tax(VAT)", true, "1.25", {0x1B, 0x24, 0x34, 0x01}));
  append(totalRow("Total", true, "26.25", {0x1B, 0x24, 0x28, 0x01}));
  // Every amount in the store's format, whatever digits the store's text had ("30", "0").
  append(totalRow("Cash", true, "30.00", {0x1B, 0x24, 0x28, 0x01}));
  append(totalRow("Other Payment", true, "0.00", {0x1B, 0x24, 0x34, 0x01}));
  append(totalRow("Change", true, "3.75", {0x1B, 0x24, 0x34, 0x01}));
  // The outlet's state, "YK", is in the order but has no place in the printed address.
  append(B({{0x1B, 0x64, 0x01},
            left0,
            {0x1B, 0x61, 0x30, 0x1C, 0x2E},
            "Cashier: Maria Lind",
            {0x0A},
            {0x1B, 0x64, 0x01},
            left0,
            {0x1B, 0x61, 0x31, 0x1B, 0x45, 0x01, 0x1C, 0x2E},
            "Main",
            {0x0A},
            left0,
            {0x1B, 0x45, 0x00, 0x1C, 0x2E},
            "1 High St York, GB, Y1",
            {0x0A}}));
  append(kClosing);
  EXPECT_BYTES(bytes, expected);
}

TEST_F(ReceiptTest, TheOutletsAddressLeavesOutItsEmptyParts) {
  struct Case {
    const char* outlet;
    std::string line;
  };
  // With only a name the address line is still printed, but empty. A part that is a single blank
  // counts as empty, so no comma is left hanging behind "1 High St".
  const Case cases[] = {
      {R"({"outlet_name":"Main"})", ""},
      {R"({"outlet_city":"York","outlet_postcode":"Y1"})", "York, Y1"},
      {R"({"outlet_address":"1 High St","outlet_country":" "})", "1 High St"},
  };
  for (const Case& c : cases) {
    ReceiptBytes bytes = online(std::string(R"({"outlet_data":)") + c.outlet + "}");
    // The search begins with the command that ends the bold of the outlet's name, which ties the
    // match to the address line.
    EXPECT_HAS(bytes, B({{0x1B, 0x45, 0x00, 0x1C, 0x2E}, c.line, {0x0A}})) << c.outlet;
    const std::string text(bytes.begin(), bytes.end());
    // A blank before a comma would be the trace of a part that was dropped without its separator.
    EXPECT_EQ(text.find(" ,"), std::string::npos) << c.outlet;
  }
}

TEST_F(ReceiptTest, ALongNameGoesOnInAContinuationRowWithEmptyColumns) {
  // The column holds 15 characters, so the 20 letters split into 15 and 5. In the second row the
  // quantity and the amount are empty and have no width, so their positions are the right ends of
  // the columns, 242 (0x00F2) and 366 (0x016E).
  ReceiptBytes bytes = online(
      R"({"currency":"&pound;","products":[{"product_name":"ABCDEFGHIJKLMNOPQRST","qty":1,"total_price":"1"}]})");
  EXPECT_HAS(
      bytes,
      B({{0x1B, 0x24, 0x00, 0x00, 0x1C, 0x2E},
         "ABCDEFGHIJKLMNO",
         {0x1B, 0x24, 0xE6, 0x00, 0x1B, 0x61, 0x32, 0x1C, 0x2E},
         "1",
         {0x1B, 0x24, 0x34, 0x01, 0x1C, 0x2E, 0xA3},
         "1.00",
         {0x0A, 0x1B, 0x24, 0x00, 0x00, 0x1B, 0x61, 0x30, 0x1C, 0x2E},
         "PQRST",
         {0x1B, 0x24, 0xF2, 0x00, 0x1B, 0x61, 0x32, 0x1C, 0x2E, 0x1B, 0x24, 0x6E, 0x01, 0x1C, 0x2E, 0x0A}}));
}

// A store's text of any length prints on at most three lines, the last ending in "...".
TEST_F(ReceiptTest, ALongTextPrintsOnAtMostThreeLinesEndingInDots) {
  auto receipt = [&](const std::string& name, const std::string& note) {
    return asText(online(Json{
        {"currency", "$"},
        {"products", {{{"product_name", name}, {"qty", 1}, {"total_price", "1"}}}},
        {"pos_order_note",
         note}}.dump()));
  };
  const std::string shortOne = receipt("y", "x");
  const std::string longOne = receipt(std::string(10000, 'N'), std::string(10000, 'n'));
  // The fixed texts of the receipt contain these letters too. Subtracting the count of the short
  // receipt leaves only what the long name or note added.
  auto added = [&](char c) {
    return std::count(longOne.begin(), longOne.end(), c) - std::count(shortOne.begin(), shortOne.end(), c);
  };
  // The name's column holds 15 characters a line, a full line 32 ("Note: " included).
  EXPECT_EQ(added('N'), 15 * 3 - 3);
  // The third line gives its last three places to the dots, which leaves 12 of its 15 for the
  // name.
  EXPECT_NE(longOne.find(std::string(12, 'N') + "..."), std::string::npos);
  // Each line of a name is a row of its own with commands between, so more than 15 letters in one
  // run would mean a line that was too long.
  EXPECT_EQ(longOne.find(std::string(16, 'N')), std::string::npos);
  // 6 characters of "Note: ", 87 letters and 3 dots make 96, three lines of 32. They stand in one
  // run because the printer wraps full lines by itself.
  EXPECT_NE(longOne.find("Note: " + std::string(87, 'n') + "...\n"), std::string::npos);
  EXPECT_EQ(longOne.find(std::string(88, 'n')), std::string::npos);
  EXPECT_LT(longOne.size(), shortOne.size() + 200);
  // A text that fills its three lines exactly is not cut.
  EscPosWriter w;
  w.text(std::string(96, 'x'));
  // 96 characters are exactly three lines, so no dots may replace the last ones.
  EXPECT_HAS(w.bytes(), B({std::string(96, 'x'), {0x0A}}));
}

// The printed lines of a writer's bytes: its commands left out, split at the line feeds and
// where the printer wraps a full line of 32 characters by itself.
std::vector<std::string> printedLines(const ReceiptBytes& bytes) {
  // Starts with one empty line, so lines.back() is valid from the first character on.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = bytes[i];
    if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == 0x24) {
      i += 4;  // ESC $ n1 n2: position
    } else if ((b == 0x1B || b == 0x1D) && i + 2 < bytes.size()) {
      // All other ESC and GS commands are taken as three bytes. That holds for what text and row
      // write, but not for a picture or for ESC 2, so this reader must not be given a whole
      // receipt with a logo.
      i += 3;  // ESC a n, ESC E n, GS ! n: alignment, bold, size
    } else if (b == 0x1C) {
      i += 2;  // FS .: double-byte mode off
    } else if (b == 0x0A) {
      lines.emplace_back();
      ++i;
    } else {
      // The wrap waits for the 33rd character. A full line followed by a line feed therefore
      // counts once and leaves no empty line behind it.
      if (lines.back().size() == 32) lines.emplace_back();
      lines.back() += static_cast<char>(bytes[i++]);
    }
  }
  // The last line feed opened a line that nothing was printed on.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Names and texts break at spaces where the next word fits on a line; a word longer than a
// line fills the line it starts on and is cut; three lines at most.
TEST_F(ReceiptTest, LinesBreakAtSpacesWhereTheWordFits) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;  // of the 15 characters of the product name's column
  };
  // "seven eight nine" needs 16 characters and no fourth line is allowed, so the last word gives
  // way to the dots. The 26 letters after "Tea" fit on no line at all, so they start at once: 11
  // fill up the first line and 15 the second.
  const std::vector<Case> cases = {
      {"Green Tea, 20 bags", {"Green Tea, 20", "bags"}},
      {"Organic Green Tea Bags", {"Organic Green", "Tea Bags"}},
      {"Exactly fifteen", {"Exactly fifteen"}},
      {"Exactly fifteen and more", {"Exactly fifteen", "and more"}},
      {"a  b", {"a  b"}},
      {"ABCDEFGHIJKLMNOPQRST", {"ABCDEFGHIJKLMNO", "PQRST"}},
      {"Tea ABCDEFGHIJKLMNOPQRSTUVWXYZ", {"Tea ABCDEFGHIJK", "LMNOPQRSTUVWXYZ"}},
      {"One two three four five six seven eight nine", {"One two three", "four five six", "seven eight..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EscPosWriter w;
    // 6 of the 12 parts of the width are 15 characters. The other two columns are empty and print
    // nothing, so the lines read back are those of the name alone.
    w.row({{c.name, 6, ReceiptStyle{}},
           {"", 2, ReceiptStyle{Align::right}},
           {"", 4, ReceiptStyle{Align::right}}});
    EXPECT_EQ(printedLines(w.bytes()), c.lines);
  }
  // A full-width text: a line that stops short ends with a line feed, a full one wraps on the
  // printer by itself.
  EscPosWriter w;
  // The text up to "back" is exactly 32 characters. The blank at the break is dropped, otherwise
  // the second line would begin with it.
  w.text("Note: please deliver to the back door of the shop");
  EXPECT_EQ(printedLines(w.bytes()),
            (std::vector<std::string>{"Note: please deliver to the back", "door of the shop"}));
  EscPosWriter shortFirst;
  // "backyard" would bring the line to 36 characters, so it moves down and the first line ends at
  // 27.
  shortFirst.text("Note: please deliver to the backyard door");
  EXPECT_EQ(printedLines(shortFirst.bytes()),
            (std::vector<std::string>{"Note: please deliver to the", "backyard door"}));
}

TEST_F(ReceiptTest, ARowWhoseWidthsMissTwelveFails) {
  EscPosWriter w;
  // The widths are twelfths of the paper. 6 + 5 = 11 falls short and the 13 below is too many;
  // both are refused with the same error.
  EXPECT_THROW(w.row({{"a", 6, {}}, {"b", 5, {}}}), ReceiptError);
  try {
    w.row({{"a", 13, {}}});
  } catch (const ReceiptError& e) {
    EXPECT_STREQ(e.what(), "Total columns width must be equal to 12");
  }
}

TEST_F(ReceiptTest, RightAlignedPositionsRoundTiesAwayFromZero) {
  struct Case {
    std::string value;
    int pos;
  };
  // end 366 − 11.625 × n; 4 characters give 319.5, which is printed at 320.
  const Case cases[] = {{"", 366},     {"1", 354},     {"12", 343},
                        {"0.00", 320}, {"12.34", 308}, {"123456789012345", 192}};
  // Two more by hand: "12" gives 366 − 23.25 = 342.75, so 343, and 15 characters give 191.625, so
  // 192.
  for (const Case& c : cases) {
    EscPosWriter w;
    w.row({{"", 6, {}}, {c.value, 6, {Align::right}}});
    // The position is sent low byte first: 320 becomes 0x40 0x01, that is 64 + 256.
    EXPECT_HAS(w.bytes(),
               B({{0x1B, 0x24, c.pos & 0xFF, c.pos >> 8, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, c.value, {0x0A}}))
        << c.value;
  }
}

// ---- Text bytes

TEST_F(ReceiptTest, TextsBecomeLatin1WithTheirReplacementsAndNoControls) {
  struct Case {
    std::string text;
    ReceiptBytes bytes;
  };
  const Case cases[] = {
      {"O\u2019Neil \u00B4x\u00BB \u2022", B({"O'Neil 'x\" ."})},
      {"Caf\u00E9 \u00A3", B({"Caf", {0xE9}, " ", {0xA3}})},
      {"Ann\x1B@Lee", B({"Ann @Lee"})},       // ESC @ would reset the printer
      {"a\x1DV0\tb\x7F\n", B({"a V0 b  "})},  // GS V would cut the paper
      // C1 controls (U+009B is an 8-bit CSI) are blanks; U+00A0 is text again.
      {"a\u0080b\u009B1m\u009F\u00A0", B({"a b 1m ", {0xA0}})},
      {"\u20AC5 \u20B9", B({"?5 ?"})},           // no Latin-1 byte: "?"
      {std::string("x\xC3(\xFF"), B({"x?(?"})},  // broken UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_BYTES(B({receiptText(c.text)}), c.bytes);
  }
  // The same through a whole receipt: the escape character from the order's data becomes a blank,
  // so no command can be formed from a customer's name.
  ReceiptBytes bytes = online(R"({"billing":{"fname":"Ann\u001b@","lname":"\u20ac"}})");
  EXPECT_HAS(bytes, B({"Customers: Ann @ ?", {0x0A}}));
}

TEST_F(ReceiptTest, TheOnlineCurrencySymbol) {
  struct Case {
    std::string currency;
    std::string printed;  // before each amount
  };
  // A reference is decoded where its character has a Latin-1 byte: &#163; prints as the pound
  // sign. The rupee and the euro have none, so the configured code GBP takes their place. An "&"
  // that starts no complete reference is kept as text, as in "&&pound;", where only the second one
  // counts.
  const Case cases[] = {
      {"&pound;", "\xA3"}, {"INR", "INR"}, {"&#8377;", "GBP"}, {"&euro;", "GBP"}, {"\u20AC", "GBP"},
      {"&#163;", "\xA3"},  {"", ""},       {"a&b", "a&b"},     {"&;", "&;"},      {"&&pound;", "&\xA3"},
  };
  for (const Case& c : cases) {
    ReceiptBytes bytes = online(Json{{"currency", c.currency}, {"order_total", "5"}}.dump());
    EXPECT_HAS(bytes, B({{0x1C, 0x2E}, c.printed + "5.00", {0x0A}})) << c.currency;
  }
  // Without a configured code the fallback for such a symbol is "INR".
  context.currency.corvaneCurrency.reset();
  EXPECT_HAS(online(R"({"currency":"&#8377;","order_total":"5"})"), B({{0x1C, 0x2E}, "INR5.00", {0x0A}}));
  EXPECT_EQ(decodeCurrency(std::nullopt), "");
  // Once a stack overflow: the reference search is a scan of any length.
  const std::string letters(40000, 'a');
  // No semicolon follows, so there is no reference and the text must come back unchanged; in the
  // next case one does follow, after another "&".
  EXPECT_EQ(decodeCurrency("&" + letters), "&" + letters);
  EXPECT_EQ(decodeCurrency("&" + letters + "&pound;"), "&" + letters + "\u00A3");
}

// ---- Numbers

TEST_F(ReceiptTest, TheOnlineLineAmountIsTheLineTotalElseThePriceTimesTheQuantity) {
  struct Case {
    std::string product;
    std::string qty;
    std::string amount;
  };
  // total_price is a unit price when it stands alone, so 12.5 × 2 prints 25.00.
  // product_total_price already covers the line and is not multiplied: 28.50 stays 28.50 for 3
  // pieces. A missing quantity or an unreadable price gives 0.00, and 0.125 rounds up to 0.13.
  const Case cases[] = {
      {R"({"qty":2,"total_price":"12.5"})", "2", "25.00"},
      {R"({"qty":2})", "2", "0.00"},
      {R"({"total_price":"3"})", "0", "0.00"},
      {R"({"qty":1,"total_price":"0.125"})", "1", "0.13"},
      {R"({"qty":3,"total_price":"x"})", "3", "0.00"},
      // The loopback store's own line: the line total in both fields.
      {R"({"qty":3,"product_unit_price":"9.50","product_total_price":"28.50","total_price":"28.50"})", "3",
       "28.50"},
      {R"({"qty":2,"product_total_price":"<span>&#36;19.00</span>","total_price":"9.50"})", "2", "19.00"},
  };
  for (const Case& c : cases) {
    ReceiptBytes bytes = online(R"({"currency":"$","products":[)" + c.product + "]}");
    // Only the start of the quantity is checked, as the position of the amount follows on the same
    // line.
    EXPECT_HAS(bytes, B({{0x1C, 0x2E}, c.qty})) << c.product;
    EXPECT_HAS(bytes, B({{0x1C, 0x2E}, "$" + c.amount, {0x0A}})) << c.product;
  }
}

TEST_F(ReceiptTest, OnlineAmountsOfAThousandOrMoreAndNegativeOnesPrintWhole) {
  // The digits inside a reference belong to the symbol: neither 36 nor 8377 may end up in the
  // amount. The markup and the thousands separator must not cut it short either.
  ReceiptBytes bytes =
      online(R"({"currency":"$","order_total":"<span>&#36;1,234.50</span>","balance":"-$3.00",
                                  "discount":"&#8377;-1,000"})");
  EXPECT_HAS(bytes, B({"Total", {0x1B, 0x24}}));
  EXPECT_HAS(bytes, B({{0x1C, 0x2E}, "$1,234.50", {0x0A}}));
  // The minus stood before the symbol in the order and is printed after it, next to the digits.
  EXPECT_HAS(bytes, B({{0x1C, 0x2E}, "$-3.00", {0x0A}}));
  EXPECT_HAS(bytes, B({{0x1C, 0x2E}, "$-1,000.00", {0x0A}}));
}

TEST_F(ReceiptTest, OnlineRowsThatDependOnTheOrder) {
  std::string none = asText(online(R"({"pos_order_note":""})"));
  EXPECT_EQ(none.find("Tax("), std::string::npos);
  EXPECT_EQ(none.find("Note: "), std::string::npos);
  // Without a user both names are empty, and only the blank between them is left after "Cashier:
  // ".
  context.user.reset();
  std::string two = asText(online(R"({"tax_lines":[{"title":"A","total":"1"},{"title":"B","total":"2"}],
                                      "pos_order_note":"Gift"})"));
  EXPECT_LT(two.find("Tax(A)"), two.find("Tax(B)"));
  EXPECT_LT(two.find("Discount"), two.find("Tax(A)"));
  // The last "Total" is the sum. The first one is the heading of the amounts column, and
  // "Subtotal" does not match because of its small t.
  EXPECT_LT(two.find("Tax(B)"), two.rfind("Total"));
  EXPECT_NE(two.find("Note: Gift\n"), std::string::npos);
  EXPECT_NE(two.find("Cashier:  \n"), std::string::npos);
}

// ---- The offline receipt

TEST_F(ReceiptTest, TheOfflineReceiptUsesTheCartEnginesFigures) {
  // Where a line has a bought weight, the weight multiplies the price: Rice costs 4 × 2.5 = 10.00.
  // Tea is 10 × 3 = 30.00, and together they make the subtotal of 40.00.
  const Json cart = Json::array({
      {{"name", "Tea"},
       {"special", ""},
       {"price", "10"},
       {"quantity", 3},
       {"tax", 1.5},
       {"originalTax", 1.5}},
      {{"name", "Rice"}, {"special", nullptr}, {"price", "4"}, {"quantity", 1}, {"boughtWeight", 2.5}},
      {{"name", "Bad"}, {"quantity", "many"}},  // refused by the reader: left out
      "not a line",
  });
  // The cart and the discount are stored as JSON text inside the sale, so the cart is dumped to a
  // string here and not nested.
  ReceiptBytes bytes =
      offlineReceipt({{"cart", cart.dump()},
                      {"currency_code", {{"symbol", "$"}, {"code", "USD"}}},
                      {"discount", R"({"type":"Fixed","amount":"10"})"},
                      {"cashPay", "40"},
                      {"cardPay", "0.00"},
                      {"order_note", "Thanks"}},
                     {{"zephId", "zeph_17"},
                      {"customersData",
                       {{"email", "ann@x.example"},
                        {"billing", {{"first_name", "Ann"}, {"last_name", "Lee"}, {"phone", "555"}}}}}});
  std::string text = asText(bytes);
  // The heading breaks before the key, which fits on a line of its own.
  EXPECT_HAS(bytes, B({"Tax Invoice/Bill of Supply", {0x0A}, "#zeph_17", {0x0A}}));
  EXPECT_HAS(bytes, B({"Customers: Ann Lee", {0x0A}}));
  EXPECT_HAS(bytes, B({"Email: ann@x.example", {0x0A}}));
  EXPECT_HAS(bytes, B({"Products", {0x1B, 0x24, 0x34, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "Total", {0x0A}}));
  EXPECT_HAS(bytes, B({"Tea", {0x1B, 0x24, 0x28, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "$30.00", {0x0A}}));
  EXPECT_HAS(bytes, B({"Rice", {0x1B, 0x24, 0x28, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "$10.00", {0x0A}}));
  EXPECT_EQ(text.find("Bad"), std::string::npos);
  EXPECT_HAS(bytes,
             B({"Subtotal", {0x1B, 0x24, 0x28, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "$40.00", {0x0A}}));
  // A fixed discount in the price format of the other rows, with their symbol.
  EXPECT_HAS(bytes,
             B({"Discount", {0x1B, 0x24, 0x11, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "- $10.00", {0x0A}}));
  // The row is the line's tax as the Total charges it: 1.5 x 3.
  EXPECT_HAS(bytes, B({"Tax(Tax)", {0x1B, 0x24, 0x34, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "$4.50", {0x0A}}));
  // Subtotal 40 + tax 1.5 × 3 = 44.50, less the fixed 10.
  EXPECT_HAS(bytes, B({"Total", {0x1B, 0x24, 0x28, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "$34.50", {0x0A}}));
  // The tender is the till's own decimal text, printed with the currency's decimals.
  EXPECT_HAS(bytes, B({{0x1C, 0x2E}, "$40.00", {0x0A}}));
  EXPECT_HAS(bytes,
             B({"Other Payment", {0x1B, 0x24, 0x34, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "$0.00", {0x0A}}));
  EXPECT_HAS(bytes, B({"Note: Thanks", {0x0A}}));
  // 40 handed over for 34.50: the change, and the date of the sale from its key.
  EXPECT_HAS(bytes, B({"Change", {0x1B, 0x24, 0x34, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "$5.50", {0x0A}}));
  EXPECT_HAS(bytes, B({"Date: " + formatTimestamp("17"), {0x0A}}));
  // The search starts behind "Subtotal" because the column heading "Total" comes earlier in the
  // receipt.
  EXPECT_LT(text.find("Tax(Tax)"), text.find("Total", text.find("Subtotal") + 8));
  EXPECT_EQ(text.find("Qty"), std::string::npos);
  // No outlet lines: the Cashier line is the last before the closing bytes.
  ReceiptBytes tail = B({"Cashier: Maria Lind", {0x0A}});
  tail.insert(tail.end(), kClosing.begin(), kClosing.end());
  // Compared from the back, so this holds only if the receipt ends with exactly these bytes, with
  // nothing between the cashier and the feed.
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), bytes.rbegin()));
  // Two entries of the cart are not printed, yet only one console line of this kind is expected.
  EXPECT_EQ(
      std::count_if(console.lines().begin(), console.lines().end(),
                    [](const std::string& l) { return l.rfind("Receipt: a cart line is left out", 0) == 0; }),
      1);
}

TEST_F(ReceiptTest, TheOfflineDiscountRow) {
  struct Case {
    std::optional<std::string> discount;
    std::string printed;
    std::string total;
  };
  // A discount that is absent, empty, unreadable or not an object counts as 0.00. 10 percent of 20
  // takes off 2.00 and prints as the percentage; the fixed 2.5 prints as an amount. A type the
  // builder does not know leaves the total at 20.00.
  const Case cases[] = {
      {std::nullopt, "0.00", "20.00"},
      {"{}", "0.00", "20.00"},
      {"not json", "0.00", "20.00"},
      {"[1]", "0.00", "20.00"},
      {R"({"type":"Percent","amount":"10"})", "- 10% ", "18.00"},
      {R"({"type":"Fixed","amount":2.5})", "- 2.50", "17.50"},
      {R"({"type":"Other","amount":"1"})", std::string(20, '0'), "20.00"},  // whole, as every figure
  };
  for (const Case& c : cases) {
    Json input = {{"cart", R"([{"name":"A","price":"20","quantity":1}])"}};
    // The field is added only when the case has a value, so that the first case really lacks it.
    if (c.discount) input["discount"] = *c.discount;
    ReceiptBytes bytes = offlineReceipt(input);
    EXPECT_HAS(bytes, B({"Discount", {0x1B, 0x24}})) << c.discount.value_or("absent");
    EXPECT_HAS(bytes, B({{0x1C, 0x2E}, c.printed, {0x0A}})) << c.discount.value_or("absent");
    EXPECT_HAS(bytes, B({
                          "Total",
                          {0x1B, 0x24},
                      }));
    std::string text = asText(bytes);
    // The last "Total" is the sum; the one in the column heading would let any later figure match.
    std::size_t total = text.rfind("Total");
    EXPECT_NE(text.find(c.total + "\n", total), std::string::npos) << c.discount.value_or("absent");
  }
  // A symbol without a Latin-1 byte is printed as the stored code, as on the other rows.
  EXPECT_HAS(offlineReceipt({{"cart", "[]"},
                             {"currency_code", {{"symbol", "\u20B9"}}},
                             {"discount", R"({"type":"Fixed","amount":"3"})"}}),
             B({{0x1C, 0x2E}, "- GBP3.00", {0x0A}}));
}

TEST_F(ReceiptTest, TheOfflineSymbolAndTaxDecimals) {
  struct Case {
    std::optional<std::string> decimals;
    std::string tax;
  };
  // With 0 decimals the tax of 1.5 is rounded up to 2. A text that is no number is read like a
  // missing one, as two decimals.
  const Case cases[] = {{std::nullopt, "1.50"}, {"2", "1.50"}, {"0", "2"},
                        {"3", "1.500"},         {"x", "1.50"}, {"4", "1.5000"}};
  // Line B has a tax of 0 and must not get a row. The rupee sign has no Latin-1 byte, so the
  // expected amounts begin with the configured GBP.
  const Json input = {{"cart", R"([{"name":"A","price":"1","quantity":1,"tax":1.5,"originalTax":1.5},
                                   {"name":"B","price":"1","quantity":1,"tax":0,"originalTax":0}])"},
                      {"currency_code", {{"symbol", "\u20B9"}}}};
  for (const Case& c : cases) {
    context.currency.currencyFormatNumDecimals = c.decimals;
    ReceiptBytes bytes = offlineReceipt(input);
    EXPECT_HAS(bytes, B({{0x1C, 0x2E}, "GBP" + c.tax, {0x0A}})) << c.decimals.value_or("absent");
    std::string text = asText(bytes);
    // First and last match are the same place, so there is exactly one tax row.
    EXPECT_EQ(text.find("Tax(Tax)"), text.rfind("Tax(Tax)"));  // only the line above 0
  }
  // Decimals no currency has are read as the default two, as on screen.
  for (const char* bad : {"21", "-1"}) {
    context.currency.currencyFormatNumDecimals = bad;
    EXPECT_HAS(offlineReceipt(input), B({{0x1C, 0x2E}, "GBP1.50", {0x0A}})) << bad;
  }
  // No symbol at all, and no cart.
  context.currency.currencyFormatNumDecimals.reset();
  // A sale with nothing in it still prints its rows. The bare "0.00" has 4 characters, 366 − 46.5
  // = 319.5, and is printed at 320, 0x0140.
  ReceiptBytes empty = offlineReceipt(Json::object());
  EXPECT_HAS(empty, B({"Subtotal", {0x1B, 0x24, 0x40, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "0.00", {0x0A}}));
  EXPECT_HAS(empty, B({"Cash", {0x1B, 0x24, 0x40, 0x01, 0x1B, 0x61, 0x32, 0x1C, 0x2E}, "0.00", {0x0A}}));
}

// Machine digits that the till wrote itself (3 x 1.10, 0.5 kg at 10.10, 10.10 + 20.20), and the
// tax rows of quantities and weights: the rows add up to the Total's tax. In a "." store, a
// "," store and a store that writes its symbol after the amount, the digits are never read
// back as thousands.
TEST_F(ReceiptTest, TheOfflineReceiptPrintsTheTillsOwnAmountsAndTaxRowsThatAddUp) {
  // In binary floating point 3 × 1.10 is 3.3000000000000003, which is why this price was chosen.
  // The apples are sold by weight, so both their price and their tax are halved: 5.05 and 1.20.
  const Json cart = Json::array({
      {{"name", "Tea"}, {"price", "1.10"}, {"quantity", 3}, {"tax", 0.11}, {"originalTax", 0.11}},
      {{"name", "Apples"},
       {"price", "10.10"},
       {"quantity", 1},
       {"boughtWeight", 0.5},
       {"tax", 2.4},
       {"originalTax", 2.4}},
  });
  struct Store {
    const char* configuration;
    std::string symbol;  // the order's currency code
    // 3 x 1.10, 0.5 kg at 10.10, the subtotal, 0.11 x 3, 2.40 x 0.5 kg, the total
    // (8.35 + 0.33 + 1.20), the two tenders and the change (30.30 - 9.88), as the store writes them.
    std::vector<std::string> shown;
  };
  // The stores differ in separator and in the place of the symbol. The euro sign has no Latin-1
  // byte and prints as EUR, and the &nbsp; of the pattern comes out as a plain blank.
  const Store stores[] = {
      {R"({"currency_format_symbol":"&#36;","currency_format":"%s%v","currency_format_decimal_sep":"."})",
       "$",
       {"$3.30", "$5.05", "$8.35", "$0.33", "$1.20", "$9.88", "$10.10", "$20.20", "$20.42"}},
      {R"({"currency_format_symbol":"&euro;","currency_format":"%v&nbsp;%s","currency_format_thousand_sep":".",)"
       R"("currency_format_decimal_sep":",","corvane_currency":"EUR"})",
       "\u20AC",
       {"3,30 EUR", "5,05 EUR", "8,35 EUR", "0,33 EUR", "1,20 EUR", "9,88 EUR", "10,10 EUR", "20,20 EUR",
        "20,42 EUR"}},
      {R"({"currency_format_symbol":"kr","currency_format":"%v %s","currency_format_thousand_sep":" ",)"
       R"("currency_format_decimal_sep":","})",
       "kr",
       {"3,30 kr", "5,05 kr", "8,35 kr", "0,33 kr", "1,20 kr", "9,88 kr", "10,10 kr", "20,20 kr",
        "20,42 kr"}},
  };
  for (const Store& store : stores) {
    SCOPED_TRACE(store.symbol);
    context.currency = CurrencyDetails::fromJson(Json::parse(store.configuration));
    // The tendered sum is what 10.1 + 20.2 gives in binary floating point. It has to count as
    // 30.30, so that the change is 30.30 − 9.88 = 20.42.
    ReceiptBytes bytes = offlineReceipt({{"cart", cart.dump()},
                                         {"currency_code", {{"symbol", store.symbol}}},
                                         {"cashPay", "10.1"},
                                         {"cardPay", "20.2"},
                                         {"tendered", "30.299999999999997"}});
    const std::string text = asText(bytes);
    for (const std::string& shown : store.shown) EXPECT_HAS(bytes, B({{0x1C, 0x2E}, shown, {0x0A}}));
    // These digits would appear if a machine number were printed unrounded, or if its decimal
    // point were read as a thousands separator in a "," store.
    for (const char* digits : {"3000000000000003", "299999", "3300", "30299"})
      EXPECT_EQ(text.find(digits), std::string::npos) << digits;
  }
}

TEST_F(ReceiptTest, TheOnlineOrderWinsWhenBothAreGiven) {
  OrdersData o = order(R"({"id":7})");
  OfflineOrderModel off = offline(Json::object(), {{"zephId", "zeph_9"}});
  // With both orders given, the heading must carry the online number and nothing of the offline
  // sale may show.
  std::string text = asText(generateReceiptBytes(&o, &off, context));
  EXPECT_NE(text.find("#7\n"), std::string::npos);
  EXPECT_EQ(text.find("zeph_9"), std::string::npos);
}

// ---- The logo

ReceiptBytes logoElement(const ReceiptBytes& receipt) {
  // After the title line: FS . ESC 3 0 ... ESC 2, 3,199 bytes.
  ReceiptBytes start = B({{0x0A, 0x1C, 0x2E, 0x1B, 0x33, 0x00}});
  // The match begins at the line feed that ends the title, so the picture starts one byte later.
  // The element has 5 bytes of setup, 7 bands of 5 + 450 + 1 bytes and 2 bytes at the end: 3,199.
  auto it = std::search(receipt.begin(), receipt.end(), start.begin(), start.end());
  // A receipt without a picture, or with a shorter rest than the line feed and the element need,
  // gives an empty result, which the callers see as a wrong size.
  if (it == receipt.end() || receipt.end() - it < 3200) return {};
  return ReceiptBytes(it + 1, it + 1 + 3199);
}

TEST_F(ReceiptTest, TheLogoIsSevenBandsOfTwentyFourDotsTopBitFirst) {
  struct Case {
    const char* name;
    std::function<std::uint32_t(int, int)> paint;
    std::function<std::array<int, 3>(int band)> column;  // the three bytes of every column
  };
  // Seven bands of 24 cover 168 rows but the picture has 150, so the last band holds only rows 144
  // to 149: the top six bits, 0xFC. A grey of 0x7F still prints and 0x80 does not. Transparent
  // pixels stay white although their colour bytes are black.
  const Case cases[] = {
      {"black", [](int, int) { return 0x000000FFu; },
       [](int band) {
         return band < 6 ? std::array{0xFF, 0xFF, 0xFF} : std::array{0xFC, 0x00, 0x00};
       }},
      {"white", [](int, int) { return 0xFFFFFFFFu; },
       [](int) {
         return std::array{0, 0, 0};
       }},
      {"transparent", [](int, int) { return 0x00000000u; },
       [](int) {
         return std::array{0, 0, 0};
       }},
      {"top-half", [](int, int y) { return y < 75 ? 0x000000FFu : 0xFFFFFFFFu; },
       [](int band) {
         // Rows 0 to 74 are black. Bands 0 to 2 take rows 0 to 71, and three rows are left for
         // band 3, its top three bits: 0xE0.
         return band < 3    ? std::array{0xFF, 0xFF, 0xFF}
                : band == 3 ? std::array{0xE0, 0x00, 0x00}
                            : std::array{0, 0, 0};
       }},
      {"grey", [](int, int) { return 0x7F7F7FFFu; },
       [](int band) {
         return band < 6 ? std::array{0xFF, 0xFF, 0xFF} : std::array{0xFC, 0x00, 0x00};
       }},
      {"light-grey", [](int, int) { return 0x808080FFu; },
       [](int) {
         return std::array{0, 0, 0};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context.logoPath = picture(std::string(c.name) + ".png", c.paint);
    ReceiptBytes logo = logoElement(online(R"({"id":1})"));
    ASSERT_EQ(logo.size(), 3199u);
    ReceiptBytes expected = B({{0x1C, 0x2E, 0x1B, 0x33, 0x00}});
    for (int band = 0; band < 7; ++band) {
      // ESC * with mode 0x21, then the number of columns, low byte first: 0x96 0x00 is 150. Three
      // bytes follow for each column, 24 dots from top to bottom.
      ReceiptBytes head = B({{0x1B, 0x2A, 0x21, 0x96, 0x00}});
      expected.insert(expected.end(), head.begin(), head.end());
      auto col = c.column(band);
      for (int x = 0; x < 150; ++x)
        for (int b : col) expected.push_back(static_cast<std::uint8_t>(b));
      expected.push_back(0x0A);
    }
    // ESC 2 brings back the normal line spacing. ESC 3 0 had set it to zero so that the bands join
    // without gaps, and the text after the picture needs it again.
    expected.push_back(0x1B);
    expected.push_back(0x32);
    EXPECT_BYTES(logo, expected);
  }
}

TEST_F(ReceiptTest, ALogoThatCannotBeReadIsLeftOutWithAConsoleLine) {
  test::writeFile(dir.file("broken.png"), "not a picture");
  // A file that is no picture and a file that does not exist must end the same way.
  for (std::string path : {dir.file("broken.png"), dir.file("missing.png")}) {
    context.logoPath = path;
    // Cleared for each path, so that the single line counted below belongs to this receipt.
    console.clear();
    ReceiptBytes bytes = online(R"({"id":1})");
    // The shop title follows directly after the heading's line feed, so not even the setup
    // commands of a picture were written.
    EXPECT_HAS(bytes, B({"#1", {0x0A, 0x1B, 0x24, 0x00, 0x00, 0x1B, 0x45, 0x01}}));
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0].rfind("Error loading logo: ", 0), 0u);
  }
  // The asset's picture of any size is scaled to 150 × 150.
  context.logoPath = std::string(TILL_SOURCE_DIR) + "/assets/images/logo.png";
  EXPECT_EQ(logoElement(online(R"({"id":1})")).size(), 3199u);
}

// ---- Figures stand whole

// The paper as the printer fills it: 32 characters a line, each text at the column its print
// position names, a line ended by LF or by a character past the 32nd. Commands print nothing.
std::vector<std::string> paperLines(const ReceiptBytes& b) {
  std::vector<std::string> lines;
  // A line is 32 blanks that texts are written into, so a text can be placed at a column without
  // filling the gap before it.
  std::string line(32, ' ');
  std::size_t at = 0;
  auto endLine = [&] {
    // For a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the line comes out
    // empty.
    lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    line.assign(32, ' ');
    at = 0;
  };
  for (std::size_t i = 0; i < b.size();) {
    const std::uint8_t c = b[i];
    if (c == 0x1B && i + 1 < b.size()) {
      const std::uint8_t k = b[i + 1];
      if (k == 0x24) {
        // Turns the print position back into a column of 11.625 dots: 296 gives 25.46 and so
        // column 25, from which £25.00 fills columns 25 to 30.
        at = static_cast<std::size_t>(std::lround((b[i + 2] + 256 * b[i + 3]) / 11.625));
        i += 4;
      } else if (k == 0x2A) {
        // A picture band is skipped whole, 5 + 3 × 150 = 455 bytes. Its data may contain the
        // values of ESC or LF, which must not be read as commands.
        i += 5 + 3 * static_cast<std::size_t>(b[i + 3] + 256 * b[i + 4]);
      } else if (k == 0x32) {
        i += 2;
      } else {
        i += 3;  // a, E, d, 3 and their byte
      }
    } else if (c == 0x1D) {
      i += 3;  // "!" and "V" with their byte
    } else if (c == 0x1C) {
      i += 2;
    } else if (c == 0x0A) {
      endLine();
      ++i;
    } else {
      // Only a 33rd character wraps, so a full line that is followed by a line feed still counts
      // as one line.
      if (at >= 32) endLine();
      line[at++] = static_cast<char>(c);
      ++i;
    }
  }
  // Text after the last line feed would be missing here; a whole receipt ends with feeds and the
  // cut, so it loses nothing.
  return lines;
}

// The receipt's rows add up to its total in every store format, a rounding gap in a row of its
// own just above the total, signed as the discount is.
TEST_F(ReceiptTest, TheOnlineRowsAddUpToTheTotal) {
  for (const test::RoundingStore& store : test::roundingStores()) {
    for (int gap : test::kRoundingGaps) {
      SCOPED_TRACE(std::string(store.name) + " gap " + std::to_string(gap));
      context.currency = CurrencyDetails::fromJson(store.currency);
      const OrdersData o = OrdersData::fromJson(test::roundingOrder(store, gap));
      const std::vector<std::string> lines = paperLines(generateReceiptBytes(&o, nullptr, context));
      // Looks for the label at the start of a line. The column heading "Total" is not found this
      // way, because its line starts with "Products", nor is "Subtotal".
      auto at = [&](const std::string& label) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(label, 0) == 0; });
      };
      auto shown = [&](const std::string& label) {
        const auto line = at(label);
        EXPECT_NE(line, lines.end()) << label;
        // The figure begins at the first character after the label that is no blank. A missing row
        // has already failed above and gives an empty text.
        return line == lines.end() ? std::string() : line->substr(line->find_first_not_of(' ', label.size()));
      };
      // The discount is printed with its sign, so all the rows can simply be added.
      double sum =
          store.read(shown("Subtotal")) + store.read(shown("Discount")) + store.read(shown("Tax(VAT)"));
      // Without a value the receipt must have no rounding row at all, not one that shows zero.
      const std::optional<double> rounding = test::expectedRounding(store, gap);
      EXPECT_EQ(at("Rounding") != lines.end(), rounding.has_value());
      if (rounding) {
        // The row stands directly above the total, with no other line between them.
        EXPECT_EQ(at("Rounding") + 1, at("Total"));
        const std::string text = shown("Rounding");
        EXPECT_EQ(text.substr(0, 2), *rounding < 0 ? "- " : "+ ") << text;
        EXPECT_NEAR(store.read(text), *rounding, 1e-9) << text;
        sum += store.read(text);
      }
      // The sum uses the printed figures, as a customer would add them up, so it includes the
      // rounding done for each row.
      EXPECT_NEAR(sum, store.read(shown("Total")), 1e-9);
    }
  }
}

// A sale kept offline: the rows add up to the total charged, with the rounding row of its
// details page.
TEST_F(ReceiptTest, TheOfflineRowsAddUpToTheTotal) {
  const test::RoundingStore store = test::roundingStores().front();
  context.currency = CurrencyDetails::fromJson(store.currency);
  for (const test::OfflineRoundingCase& sale : test::offlineRoundingCases()) {
    SCOPED_TRACE(sale.what);
    const std::vector<std::string> lines = paperLines(offlineReceipt(
        {{"cart", sale.cart.dump()}, {"currency_code", {{"symbol", "$"}}}, {"discount", sale.discount}}));
    double sum = 0, total = 0;
    std::string rounding;
    for (const std::string& line : lines) {
      // Cuts off the label's part of the line. min keeps the start within short lines, since
      // substr throws when it begins past the end.
      const std::string figure = line.substr(std::min(line.size(), std::size_t{15}));
      for (const char* label : {"Subtotal", "Discount", "Tax(Tax)", "Rounding"})
        if (line.rfind(label, 0) == 0) sum += store.read(figure);
      if (line.rfind("Rounding", 0) == 0) rounding = line.substr(line.find_first_not_of(' ', 8));
      if (line.rfind("Total", 0) == 0) total = store.read(figure);
    }
    EXPECT_EQ(rounding, sale.rounding ? "+ $0.01" : "");
    // A percentage discount prints the percentage and not an amount, so those rows cannot be added
    // up; only the rounding row is checked for such a sale.
    if (sale.discount.find("Percent") == std::string::npos) {
      EXPECT_NEAR(sum, total, 1e-9);
    }
  }
}

TEST_F(ReceiptTest, ALineAmountStandsWholeOnOneLineAndTheNameWraps) {
  struct Store {
    const char* name;
    const char* symbol;  // as the store configures it
    const char* pattern;
    const char* decimalSep;
    const char* thousandSep;
    const char* code;  // printed where the symbol has no Latin-1 byte
  };
  // Where a symbol has no Latin-1 byte the code is printed, three characters for one. That makes
  // the figures long enough to compete with the name for room.
  const Store dollar{"\".\" $", "&#36;", "%s%v", ".", ",", "USD"};
  const Store rupee{"\".\" INR", "&#8377;", "%s%v", ".", ",", "INR"};
  const Store rupeeSpaced{"\".\" INR spaced", "&#8377;", "%s %v", ".", ",", "INR"};
  const Store euro{"\",\" EUR", "&euro;", "%v %s", ",", ".", "EUR"};
  const Store euroTight{"\",\" EUR tight", "&euro;", "%v%s", ",", ".", "EUR"};
  const Store krona{"\",\" kr", "kr", "%v %s", ",", ".", "SEK"};
  const Store pound{"\",\" pound", "&pound;", "%s%v", ",", ".", "GBP"};
  struct Row {
    const Store& store;
    const char* price;
    std::string printed;  // by hand; its length in the comment
  };
  // clang-format off
  const Row rows[] = {
      {dollar, "1234.5", "$1,234.50"},                // 9
      {dollar, "12345.67", "$12,345.67"},             // 10
      {dollar, "123456.78", "$123,456.78"},           // 11
      {dollar, "12345678.9", "$12,345,678.90"},       // 14
      {rupee, "999.99", "INR999.99"},                 // 9
      {rupeeSpaced, "999.99", "INR 999.99"},          // 10
      {rupee, "1234.5", "INR1,234.50"},               // 11: was "INR1,234.5" and a "0" below
      {rupeeSpaced, "123456.78", "INR 123,456.78"},   // 14
      {euro, "99.99", "99,99 EUR"},                   // 9
      {euro, "999.99", "999,99 EUR"},                 // 10
      {euroTight, "1249.9", "1.249,90EUR"},           // 11
      {euro, "1249.9", "1.249,90 EUR"},               // 12: was "1.249,90" and "EUR" below
      {euro, "123456.78", "123.456,78 EUR"},          // 14
      {krona, "999.99", "999,99 kr"},                 // 9
      {krona, "1234.5", "1.234,50 kr"},               // 11
      {pound, "12345.67", "\xA3" "12.345,67"},        // 10
      {pound, "12345678.9", "\xA3" "12.345.678,90"},  // 14
  };
  // clang-format on
  const std::string name = "Espresso machine in brushed steel";
  // The printed forms have 9 to 14 characters, so the amounts column has to grow for the longer
  // ones and the name gets less room.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.store.name) + " " + row.printed);
    context.currency = CurrencyDetails::fromJson(Json{{"currency_format_symbol", row.store.symbol},
                                                      {"currency_format", row.store.pattern},
                                                      {"currency_format_num_decimals", "2"},
                                                      {"currency_format_decimal_sep", row.store.decimalSep},
                                                      {"currency_format_thousand_sep", row.store.thousandSep},
                                                      {"corvane_currency", row.store.code}});
    const Json product{{"product_name", name}, {"qty", 1}, {"total_price", row.price}};
    const Json order{{"id", 7}, {"currency", row.store.symbol}, {"products", Json::array({product})}};
    // With one piece and neither tax nor discount, the line, the subtotal and the total are the
    // same figure, which explains the three lines expected offline.
    const Json line{{"name", name}, {"price", row.price}, {"quantity", 1}};
    // The offline sale holds the symbol as a character, while the online order and the
    // configuration hold it as a reference.
    const std::string plainSymbol = row.store.symbol == std::string("&#36;")     ? "$"
                                    : row.store.symbol == std::string("&#8377;") ? "\u20B9"
                                    : row.store.symbol == std::string("&euro;")  ? "\u20AC"
                                    : row.store.symbol == std::string("&pound;") ? "\u00A3"
                                                                                 : row.store.symbol;
    const Json input{{"cart", Json::array({line}).dump()}, {"currency_code", {{"symbol", plainSymbol}}}};
    for (const auto& [kind, bytes] :
         {std::pair{"online", online(order.dump())}, std::pair{"offline", offlineReceipt(input)}}) {
      SCOPED_TRACE(kind);
      const std::vector<std::string> paper = paperLines(bytes);
      std::string all;
      int whole = 0;
      for (const std::string& l : paper) {
        // A figure that was broken over two lines is found on neither of them, so this counts only
        // the whole ones.
        if (l.find(row.printed) != std::string::npos) ++whole;
        all += l + "\n";
      }
      // The product's row, and on the offline receipt the Subtotal and Total rows too.
      EXPECT_GE(whole, std::string(kind) == "online" ? 1 : 3) << all;
      // No figure ends one line and goes on at the end of the next (right-aligned columns
      // end where the line ends).
      auto endsWith = [](const std::string& l, const std::string& part) {
        return l.size() >= part.size() && l.compare(l.size() - part.size(), part.size(), part) == 0;
      };
      // i + 1 is compared, not size() − 1, which would wrap around on an empty list.
      for (std::size_t i = 0; i + 1 < paper.size(); ++i) {
        // Tries each place where the figure could have been cut: for "$1,234.50" and k = 8 that is
        // "$1,234.5" at the end of one line and "0" at the end of the next. Both halves must match
        // before it counts as a split.
        for (std::size_t k = 1; k < row.printed.size(); ++k) {
          EXPECT_FALSE(endsWith(paper[i], row.printed.substr(0, k)) &&
                       endsWith(paper[i + 1], row.printed.substr(k)))
              << "split after " << k << ":\n"
              << all;
        }
      }
      // The name wraps in the room the figure leaves: every word is there.
      for (const char* word : {"Espresso", "machine", "brushed", "steel"})
        EXPECT_NE(all.find(word), std::string::npos) << all;
    }
  }
}

}  // namespace
}  // namespace till
