// The cart page under Xvfb on the fake clock: the refusals of "Pay" and "Hold Cart", the
// lines with their steppers and the weighed line, the price section with coupon, discount and
// tax, the re-check of the discount, the custom-product dialog and the hold that opens the
// dashboard on its held-cart tab.

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>

#include "AppConstants/notify_topics.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "helper/app_text_field.h"
#include "helper/extensions.h"
#include "helper/network_listener.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"
#include "screens/pos_cart_screen/pos_cart_screen.h"
#include "screens/pos_cart_screen/views/cart_item_view.h"
#include "screens/pos_dashboard_screen/views/pos_dashboard_screen.h"
#include "screens/pos_dashboard_screen/widgets/counter_drawer_alert.h"
#include "screens/pos_hold_cart_screen/views/hold_cart_screen.h"
#include "screens_fixture.h"
#include "support/sale_inputs.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

// The id serves as both product id and line id. Without a tax argument the line carries no tax
// value at all, which is not the same as a tax of zero.
CartModel line(std::int64_t id, const std::string& name, const std::string& price, std::int64_t qty,
               std::optional<double> tax = {}) {
  CartModel l = test::simpleLine(id, name, price, qty);
  l.id = id;
  l.tax = tax;
  l.taxLabel = "VAT";
  return l;
}

// Drives the real page through widget names. A test first puts the customer and the lines into the
// database, then opens the page, which reads them from there; a change to the stored customer
// after that needs a notification before the page shows it. The page's own lines and the stored
// ones are read separately, so a test can look at the time between a change and the reload.
class CartTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    // A skip in the base does not end this override, so it has to return by itself before it
    // touches the rest of the setup.
    if (IsSkipped()) return;
    for (const char* r : {"/posPaymentScreen", "/posCustomerScreen"}) markerRoute(r);
    signInDirectly();
    useFakeNetwork();
    counterAlertShown() = false;
    // The coupon and the discount live in global data, outside the page, so one left by an earlier
    // test would change the totals of the next.
    GlobalData::data().couponData() = Json::object();
    GlobalData::data().currentDiscount() = Json::object();
  }
  // Both boxes are written on each call, so a call without custom lines also empties the custom
  // box.
  void storeLines(const std::vector<CartModel>& regular, const std::vector<CartModel>& custom = {}) {
    Json r = Json::array(), c = Json::array();
    for (const auto& l : regular) r.push_back(l.toJson());
    for (const auto& l : custom) c.push_back(l.toJson());
    await(QuarnManager::db().addBox(QuarnValue(toJsonText(r)), std::string(QuarnConstants::cartBoxKey)));
    await(
        QuarnManager::db().addBox(QuarnValue(toJsonText(c)), std::string(QuarnConstants::customProductsKey)));
  }
  void storeCustomer(std::int64_t id) {
    // A copy of the first customer of the test store with only the id changed, so the name on the
    // tile is the same for any id given here.
    Json customer = store->data()["customers"][0];
    customer["id"] = id;
    await(QuarnManager::db().addBox(QuarnValue(toJsonText(customer)),
                                    std::string(QuarnConstants::defaultCustomerKey)));
  }
  void openCart() {
    start("/posCartScreen", {}, 900, 900);
    // A failed ASSERT leaves only this helper, not the test that called it. The lines are waited
    // for as well as the end of loading, because callers dereference lines() straight away.
    ASSERT_TRUE(waitFor([&] { return page() && !page()->loading() && page()->lines(); }));
    settle();
  }
  // Looked up anew on each call and null while no cart page is shown, so a pointer from an earlier
  // visit is not kept by mistake.
  PosCartScreen* page() { return dynamic_cast<PosCartScreen*>(byName("posCartScreen")); }
  std::string rowAmount(const char* row) {
    Gtk::Widget* r = byName(row);
    // A missing row gives a text that equals no price, so the comparison fails with a readable
    // message instead of a crash.
    if (!r) return "(no row)";
    return textOf(*findByName(*r, "rowAmount"));
  }
  bool noticeShown(const std::string& text) {
    // The notice may come some turns of the loop after the press, so the list is polled. The whole
    // text has to match.
    return waitFor([&] {
      for (const auto& n : notices())
        if (n == text) return true;
      return false;
    });
  }
  // Reads the saved cart, not the page's copy, which lags behind it until the reload.
  std::vector<CartModel> stored() { return await(readCartLines()); }
  void clickNamed(const char* name) {
    Gtk::Widget* w = byName(name);
    ASSERT_NE(w, nullptr) << name;
    click(*w);
    settle();
  }
  void clickIn(const char* dialog, const char* button) {
    Gtk::Widget* card = byName(dialog);
    ASSERT_NE(card, nullptr) << dialog;
    // The button is looked up inside the dialog's card, because the page beneath has its own
    // "pairFirst" and "pairSecond".
    click(*findByName(*card, button));
    settle();
  }
  void fill(const char* fieldName, const std::string& text) {
    auto* field = dynamic_cast<AppTextField*>(byName(fieldName));
    ASSERT_NE(field, nullptr) << fieldName;
    field->setText(text);
  }
};

TEST_F(CartTest, AnEmptyCartOrNoCustomerStopsPayAndHold) {
  openCart();
  EXPECT_NE(findByText(root(), "No Data Found!!"), nullptr);
  EXPECT_NE(byName("pairFirst"), nullptr);
  // No customer first, then a customer counted as none, then an empty cart.
  page()->pay();
  EXPECT_TRUE(noticeShown("Please Select Customer!!"));
  // Id 0 gives the page a customer object, so has_value() becomes true below, and yet the hold is
  // refused as if nobody were chosen.
  storeCustomer(0);
  NotifyCenter::instance().post(topics::kNotifyCustomerUpdate);
  ASSERT_TRUE(waitFor([&] { return page()->customer().has_value(); }));
  page()->holdCart();
  EXPECT_TRUE(noticeShown("Please Select Customer!!"));
  // With a real customer the first check passes and the empty cart becomes the reason for the
  // refusal.
  storeCustomer(201);
  NotifyCenter::instance().post(topics::kNotifyCustomerUpdate);
  ASSERT_TRUE(waitFor([&] { return page()->customer() && page()->customer()->id == 201; }));
  page()->pay();
  EXPECT_TRUE(noticeShown("Cart is empty!!"));
  page()->holdCart();
  EXPECT_EQ(topName(), "/posCartScreen");
  // The hold dialog would be modal, so this shows that the refused hold did not open it.
  EXPECT_FALSE(navigator->topIsModal());
}

TEST_F(CartTest, LinesStepperRemoveAndTheWeighedLine) {
  // Sold by weight: 4 per kg times 1.25 kg gives the line total of 5.00 checked below, with the
  // quantity left at 1.
  CartModel cheese = line(106, "Mountain Cheese", "4", 1, 0.5);
  cheese.boughtWeight = 1.25;
  cheese.weightUnit = "kg";
  storeCustomer(201);
  storeLines({line(101, "Espresso Beans", "9.50", 1, 0.95), cheese});
  openCart();
  EXPECT_EQ(textOf(*byName("cartCount")), "2 items");
  EXPECT_EQ(textOf(*byName("customerName")), "Walk-in Customer");
  EXPECT_EQ(textOf(*byName("customerAction")), "Change");
  Gtk::Widget* weighed = byName("cartLine 1");
  EXPECT_EQ(textOf(*findByName(*weighed, "cartLineWeight")), "1.25 kg \u00D7 " + formatPrice(4.0));
  EXPECT_EQ(textOf(*findByName(*weighed, "cartLineTotal")), formatPrice(5.0) + " VAT");
  shoot("cart-lines-light");

  // Minus at 1 does nothing; plus sets 2, and the page reloads 300 ms later.
  Gtk::Widget* first = byName("cartLine 0");
  // Both presses come before any reload. Ending at 2 shows that the minus neither lowered the
  // quantity nor removed the line.
  click(*findByName(*first, "qtyMinus"));
  click(*findByName(*first, "qtyPlus"));
  advance(Millis(300));
  ASSERT_TRUE(waitFor([&] { return stored()[0].quantity == 2; }));
  ASSERT_TRUE(waitFor([&] { return (*page()->lines())[0].quantity == 2; }));
  // Twice 9.50 plus 5.00 for the cheese is 24.00; the lines' taxes are not part of the subtotal.
  EXPECT_EQ(rowAmount("subtotalRow"), formatPrice(24.0));

  // The first line removed: the weighed line's row moves up as it is, and its buttons name its
  // new place.
  Gtk::Widget* weighedRow = byName("cartLine 1");
  click(*findByName(*byName("cartLine 0"), "cartLineRemove"));
  advance(Millis(300));
  ASSERT_TRUE(waitFor([&] { return page()->lines()->size() == 1; }));
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].productId, 106);
  EXPECT_EQ(textOf(*byName("cartCount")), "1 items");
  // The same pointer as before the removal: the row was kept and renamed, not built again.
  EXPECT_EQ(byName("cartLine 0"), weighedRow);
  // The moved row must now act on place 0. If it still held its old place 1, it would point past
  // the only line left.
  click(*findByName(*weighedRow, "cartLineRemove"));
  advance(Millis(300));
  ASSERT_TRUE(waitFor([&] { return page()->lines()->empty(); }));
  EXPECT_TRUE(stored().empty());
}

TEST_F(CartTest, ThirtyVisitsLeaveNoRowAliveAndAStepperChangesOnlyItsRow) {
  markerRoute("/visits");
  storeCustomer(201);
  std::vector<CartModel> lines;
  for (int i = 0; i < 20; ++i) lines.push_back(line(1000 + i, "Line " + std::to_string(i), "2.00", 1));
  storeLines(lines);
  start("/visits", {}, 900, 900);
  // Weak references to a row and its "+" of every visit: null once the widget is gone.
  struct Watched {
    // A deque, because GObject writes null to the very address it was given, and push_back on a
    // deque does not move the elements already there. A vector would leave those addresses
    // dangling when it grows.
    std::deque<gpointer> objects;
    // Those still alive stop writing here when the test ends early.
    ~Watched() {
      for (gpointer& object : objects)
        if (object) g_object_remove_weak_pointer(G_OBJECT(object), &object);
    }
  } watched;
  std::deque<gpointer>& rows = watched.objects;
  auto watch = [&](Gtk::Widget& widget) {
    // The slot must be in the deque before its address is handed over, hence the push first and
    // then back().
    rows.push_back(widget.gobj());
    g_object_add_weak_pointer(G_OBJECT(widget.gobj()), &rows.back());
  };
  for (int visit = 0; visit < 30; ++visit) {
    SCOPED_TRACE(visit);
    spawn(navigator->push("/posCartScreen"));
    ASSERT_TRUE(waitFor([&] { return page() && page()->lines() && page()->lines()->size() == 20; }));
    settle();
    Gtk::Widget* row = byName("cartLine 1");
    Gtk::Widget* beside = byName("cartLine 2");
    ASSERT_TRUE(row && beside);
    watch(*row);
    watch(*findByName(*row, "qtyPlus"));
    watch(*beside);
    // Three "+" on the row before the reload, as a cashier taps.
    for (int press = 0; press < 3; ++press) click(*findByName(*row, "qtyPlus"));
    advance(kCartReloadDelay);
    // The stored cart outlives each visit, so the quantity keeps growing: 1 + 3 = 4 after the
    // first visit and 1 + 90 = 91 after the thirtieth. A lost tap, or one counted twice by a row
    // of an earlier visit, would break the sum.
    const std::int64_t expected = 1 + 3 * (visit + 1);
    ASSERT_TRUE(waitFor([&] { return (*page()->lines())[1].quantity == expected; }));
    settle();
    EXPECT_EQ(textOf(*findByName(*byName("cartLine 1"), "qtyValue")), std::to_string(expected));
    // The row beside it stayed as it was.
    EXPECT_EQ(byName("cartLine 2"), beside);
    navigator->pop();
    settle();
  }
  settle();
  // Three references per visit make 90, and all must be null by now. One left over means that
  // something still holds a row or its button after the page was popped.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](gpointer object) { return object != nullptr; }), 0);
}

TEST_F(CartTest, ALongCartBuildsOnlyTheRowsInViewAndChangesOnlyTheRowsItChanged) {
  storeCustomer(201);
  std::vector<CartModel> lines;
  for (int i = 0; i < 500; ++i) lines.push_back(line(1000 + i, "Line " + std::to_string(i), "2.50", 1));
  storeLines(lines);
  openCart();
  auto& view = *dynamic_cast<CartLinesView*>(byName("cartItemView"));
  auto& scroller = *dynamic_cast<Gtk::ScrolledWindow*>(byName("cartLines"));
  auto adjustment = scroller.get_vadjustment();
  // Asserted because withinView divides by the pitch.
  ASSERT_GT(view.rowPitch(), 0);
  // The rows alive stay within those in view, one more on each side and a fixed few kept.
  auto withinView = [&] {
    // The division drops the part row, and the 2 covers rows cut off at either edge. With a page
    // of 400 and a pitch of 80 this is 5 + 2 = 7, so at most 9 rows may be built and 18 alive,
    // however long the cart is.
    const auto inView = static_cast<std::size_t>(adjustment->get_page_size() / view.rowPitch()) + 2;
    EXPECT_LE(view.builtCount(), inView + 2);
    EXPECT_LE(view.rowsAlive(), inView + 2 + 8 + 1);
  };
  // The view counts all 500 lines although few have a widget, so rowCount() and builtCount() must
  // not be mixed up.
  EXPECT_EQ(view.rowCount(), 500u);
  // The list stands for every line from the start; a row far down is built only when shown.
  EXPECT_GE(adjustment->get_upper(), 500.0 * view.rowPitch() - 10);
  EXPECT_EQ(byName("cartLine 499"), nullptr);
  withinView();

  // Dragged to the end by its bar, as a cashier drags it.
  scroller.set_overlay_scrolling(false);
  settle();
  Gtk::Scrollbar& bar = *scroller.get_vscrollbar();
  int thumbStart = 0, thumbEnd = 0;
  // The range is in the bar's own coordinates. The drag has to start on the thumb, since a press
  // on the trough beside it would scroll in another way.
  bar.get_slider_range(thumbStart, thumbEnd);
  const int x = bar.get_allocated_width() / 2;
  // Ends 20 pixels below the bar so that the thumb surely reaches its stop. The callback checks
  // the row limits during the drag, not just at rest, as rows are built and dropped while
  // scrolling.
  drag(bar, x, (thumbStart + thumbEnd) / 2, x, bar.get_allocated_height() + 20, 20, [&] {
    settle();
    withinView();
  });
  // Exact equality holds because GTK clamps the value to the upper bound less the page size.
  EXPECT_EQ(adjustment->get_value(), adjustment->get_upper() - adjustment->get_page_size());
  ASSERT_TRUE(waitFor([&] { return byName("cartLine 499") && isShown(*byName("cartLine 499")); }));
  Gtk::Widget* last = byName("cartLine 499");
  EXPECT_EQ(textOf(*findByName(*last, "cartLineName")), "Line 499");
  // The row's edges in the scroller's coordinates. Both must lie inside it, so a last row that is
  // partly cut off fails.
  int top = 0, bottom = 0, unused = 0;
  last->translate_coordinates(scroller, 0, 0, unused, top);
  last->translate_coordinates(scroller, 0, last->get_allocated_height(), unused, bottom);
  EXPECT_GE(top, 0);
  EXPECT_LE(bottom, scroller.get_allocated_height());
  shoot("cart-500-lines-end-light");

  // A "+" on the last line: its row and the subtotal change, the row above stays as it was.
  Gtk::Widget* above = byName("cartLine 498");
  ASSERT_NE(above, nullptr);
  click(*findByName(*last, "qtyPlus"));
  advance(kCartReloadDelay);
  ASSERT_TRUE(waitFor([&] { return (*page()->lines())[499].quantity == 2; }));
  settle();
  // The row was updated in place; a new widget under the same name would fail here.
  EXPECT_EQ(byName("cartLine 499"), last);
  EXPECT_EQ(textOf(*findByName(*last, "qtyValue")), "2");
  EXPECT_EQ(textOf(*findByName(*last, "cartLineTotal")), formatPrice(5.0) + " VAT");
  // 499 lines with one piece and the last with two make 501 pieces at 2.50, or 1252.50.
  EXPECT_EQ(rowAmount("subtotalRow"), formatPrice(501 * 2.5));
  EXPECT_EQ(byName("cartLine 498"), above);
  EXPECT_EQ(textOf(*findByName(*above, "qtyValue")), "1");

  // A line near the end removed: the rows below move up as they are and name their new places.
  click(*findByName(*byName("cartLine 497"), "cartLineRemove"));
  advance(kCartReloadDelay);
  ASSERT_TRUE(waitFor([&] { return page()->lines()->size() == 499; }));
  settle();
  EXPECT_EQ(textOf(*byName("cartCount")), "499 items");
  EXPECT_EQ(byName("cartLine 497"), above);
  EXPECT_EQ(textOf(*findByName(*above, "cartLineName")), "Line 498");
  EXPECT_EQ(byName("cartLine 498"), last);
  EXPECT_EQ(textOf(*findByName(*last, "cartLineName")), "Line 499");
  // Only 499 lines are left, so the highest place is 498 and no row may keep the old name.
  EXPECT_EQ(byName("cartLine 499"), nullptr);
  // 498 lines are untouched by the plus and one has two pieces: 500 pieces at 2.50, or 1250.00.
  EXPECT_EQ(rowAmount("subtotalRow"), formatPrice(500 * 2.5));
  // Its "+" names its new place.
  click(*findByName(*above, "qtyPlus"));
  advance(kCartReloadDelay);
  ASSERT_TRUE(waitFor([&] { return (*page()->lines())[497].quantity == 2; }));
  // Place 497 now holds the product made as 1000 + 498. Had the button kept its old place, the
  // quantity would have gone to the line after it.
  EXPECT_EQ(stored()[497].productId, 1498);
  EXPECT_EQ(stored()[497].quantity, 2);
  withinView();

  // Dark, in the smallest window: the last line's row shows whole at the list's end.
  newRow();
  storeCustomer(201);
  // `lines` still has its 500 entries with one piece each, since the changes above went to the
  // stored cart and not to this vector.
  storeLines(lines);
  setDark(true);
  start("/posCartScreen", {}, 500, 500);
  ASSERT_TRUE(waitFor([&] { return page() && !page()->loading() && page()->lines(); }));
  settle();
  auto& small = *dynamic_cast<Gtk::ScrolledWindow*>(byName("cartLines"));
  auto smallAdjustment = small.get_vadjustment();
  smallAdjustment->set_value(smallAdjustment->get_upper() - smallAdjustment->get_page_size());
  ASSERT_TRUE(waitFor([&] { return byName("cartLine 499") && isShown(*byName("cartLine 499")); }));
  settle();
  shoot("cart-500-lines-end-500x500-dark");
}

TEST_F(CartTest, CouponDiscountAndTaxRows) {
  storeCustomer(201);
  // Tax 0.75 in all: its row shows, since it rounds to something.
  storeLines({line(101, "Espresso Beans", "10", 1, 0.75), line(103, "White Mug", "10", 1)});
  openCart();
  EXPECT_EQ(rowAmount("taxRow"), formatPrice(0.75));
  EXPECT_EQ(byName("couponRow"), nullptr);
  // The button with an empty field sends nothing.
  clickNamed("applyCoupon");
  EXPECT_TRUE(requestsTo("check-coupon").empty());
  // Typed in small letters, while the row below shows "SAVE10": the label takes the code from the
  // coupon data, not from the field.
  dynamic_cast<Gtk::Entry*>(byName("couponField"))->set_text("save10");
  clickNamed("applyCoupon");
  EXPECT_TRUE(noticeShown("Coupon Added Successfully."));
  ASSERT_NE(byName("couponRow"), nullptr);
  EXPECT_EQ(textOf(*findByName(*byName("couponRow"), "rowLabel")), "Coupon (SAVE10)");
  EXPECT_EQ(rowAmount("couponRow"), "- 10%");
  // 18 after the coupon, tax 0.675.
  EXPECT_EQ(rowAmount("grandTotalRow"), formatPrice(18.68));

  // A fixed discount equal to the grand total is refused.
  clickNamed("applyDiscount");
  ASSERT_NE(byName("discountDialog"), nullptr);
  dynamic_cast<Gtk::ComboBoxText*>(byName("discountKind"))->set_active_id("Fixed");
  // The unrounded total, not the 18.68 on the screen. A check against the rounded figure would let
  // this amount through.
  fill("discountAmount", "18.675");
  clickIn("discountDialog", "pairFirst");
  EXPECT_TRUE(noticeShown("Enter valid discount!!"));
  // The refusal must leave the global discount as it was, because the totals and the check before
  // "Pay" read it from there.
  EXPECT_TRUE(GlobalData::data().currentDiscount().empty());
  clickNamed("applyDiscount");
  fill("discountAmount", "10");  // Percent, chosen at first
  clickIn("discountDialog", "pairFirst");
  ASSERT_TRUE(waitFor([&] { return byName("removeDiscount") != nullptr; }));
  EXPECT_EQ(rowAmount("discountRow"), "- 10% ");
  shoot("cart-prices-light");
  setDark(true);
  shoot("cart-prices-dark");
  setDark(false);

  clickNamed("removeCoupon");
  ASSERT_TRUE(waitFor([&] { return byName("couponRow") == nullptr; }));
  EXPECT_TRUE(GlobalData::data().couponData().empty());
  // Removing the coupon empties its field as well, so the old code is not sent again by the next
  // press.
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(byName("couponField"))->get_text(), "");
  clickNamed("removeDiscount");
  ASSERT_TRUE(waitFor([&] { return byName("applyDiscount") != nullptr; }));
}

// In a "," store the dialogs take the store's mark and every row is in its price format.
TEST_F(CartTest, TheStoresDecimalMarkInTheDialogsAndItsPriceFormatOnTheRows) {
  // Set before the page opens, so that its first texts are already in this format. The mark typed
  // into the dialogs has to be the "," given last.
  setCurrencyFormatSource([] { return CurrencyFormat{"&euro;", "%v %s", "2", ".", ","}; });
  storeCustomer(201);
  storeLines({line(101, "Espresso Oven", "1234.50", 1)});
  openCart();
  clickNamed("applyDiscount");
  dynamic_cast<Gtk::ComboBoxText*>(byName("discountKind"))->set_active_id("Fixed");
  fill("discountAmount", "5,50");
  clickIn("discountDialog", "pairFirst");
  ASSERT_TRUE(waitFor([&] { return byName("removeDiscount") != nullptr; }));
  EXPECT_EQ(rowAmount("discountRow"), "- 5,50 \u20AC");
  EXPECT_EQ(rowAmount("subtotalRow"), "1.234,50 \u20AC");
  // 1234.50 less 5.50 is 1229.00; with the custom line of 2.50 added further down it becomes
  // 1231.50.
  EXPECT_EQ(rowAmount("grandTotalRow"), "1.229,00 \u20AC");
  // The amount is kept with a "." whatever the store's mark is, so code that reads it as a number
  // needs no knowledge of the format.
  EXPECT_EQ(GlobalData::data().currentDiscount(), (Json{{"type", "Fixed"}, {"amount", "5.50"}}));

  clickNamed("addCustomProduct");
  fill("customProductName", "Gift wrapping");
  fill("customProductPrice", "2,50");
  clickIn("customProductDialog", "pairSecond");
  ASSERT_TRUE(waitFor([&] { return page()->lines()->size() == 2; }));
  // Stored in the same neutral form: "2,50" was typed and "2.50" is kept.
  EXPECT_EQ(page()->lines()->back().price, JsonValue("2.50"));
  ASSERT_TRUE(waitFor([&] { return rowAmount("grandTotalRow") == "1.231,50 \u20AC"; }));
  shoot("cart-comma-store-light");
  setDark(true);
  shoot("cart-comma-store-dark");
  setDark(false);
  // The source is global and would otherwise give the following tests euro prices.
  setCurrencyFormatSource({});
}

TEST_F(CartTest, ADiscountThatNoLongerFitsIsRemovedBeforePay) {
  storeCustomer(201);
  storeLines({line(101, "Espresso Beans", "10", 1)});
  // Written straight into the global data, since the dialog refuses a discount that is not below
  // the total.
  GlobalData::data().currentDiscount() = Json{{"type", "Fixed"}, {"amount", "15"}};
  openCart();
  // 10 less 15 stops at zero; the total never shows as negative here.
  EXPECT_EQ(rowAmount("grandTotalRow"), formatPrice(0.0));
  page()->pay();
  EXPECT_TRUE(noticeShown("Discount removed: it no longer fits the cart total."));
  EXPECT_EQ(topName(), "/posCartScreen");
  EXPECT_TRUE(GlobalData::data().currentDiscount().empty());
  // The cart controller took it off and the page shows the total without it.
  ASSERT_TRUE(waitFor([&] { return rowAmount("grandTotalRow") == formatPrice(10.0); }));
  // The first press only took the discount off and stayed on the page. A second one is needed to
  // go on, so the cashier sees the new total before paying.
  page()->pay();
  ASSERT_TRUE(waitFor([&] { return topName() == "/posPaymentScreen"; }));
}

// Pay pressed before the page reloads after a "Remove": the check reads the stored cart, so a
// fixed discount above what is left is taken off and nothing reaches the payment page.
TEST_F(CartTest, RemoveThenPayAtOnceChecksTheStoredCart) {
  storeCustomer(201);
  storeLines({line(101, "Espresso Beans", "9.50", 1, 0.95), line(103, "White Mug", "7.00", 1)});
  // It fits at first: 9.50 + 0.95 + 7.00 = 17.45, less 12 leaves 5.45. Without the mug only 10.45
  // is left, which is below 12.
  GlobalData::data().currentDiscount() = Json{{"type", "Fixed"}, {"amount", "12"}};
  openCart();
  EXPECT_EQ(rowAmount("grandTotalRow"), formatPrice(5.45));
  // A bare click without settle() or advance(), so the reload is still waiting when Pay is
  // pressed.
  click(*findByName(*byName("cartLine 1"), "cartLineRemove"));
  Gtk::Widget* pay = byName("pairSecond");
  ASSERT_NE(pay, nullptr);
  pay->grab_focus();
  // Taken before the key press, because waiting for the notice runs the loop and the page may have
  // reloaded by then.
  const std::size_t shownAtPay = page()->lines()->size();
  pressKey("Return");
  EXPECT_TRUE(noticeShown("Discount removed: it no longer fits the cart total."));
  EXPECT_EQ(shownAtPay, 2u);  // the page had not reloaded when Pay was pressed
  EXPECT_EQ(topName(), "/posCartScreen");
  EXPECT_TRUE(GlobalData::data().currentDiscount().empty());
  EXPECT_TRUE(requestsTo("create-order").empty());
}

TEST_F(CartTest, TheCustomProductDialog) {
  // Neither a customer nor a line is stored: a custom product can be added to an empty cart before
  // anyone is chosen.
  openCart();
  clickNamed("addCustomProduct");
  ASSERT_NE(byName("customProductDialog"), nullptr);
  struct Case {
    const char* name;
    const char* price;
    const char* nameError;
    const char* priceError;
  };
  const Case cases[] = {
      {"abc", "5", "Product name length must be more 3", ""},
      {"Caf\u00E9", "abc", "", "Please enter a valid Price"},
      {"Gift wrap", "-5", "", "Please enter a valid Price"},
      {"Gift wrap", "0", "", "Please enter a valid Price"},
      {"Gift wrap", "1e3", "", "Please enter a valid Price"},
      {"Gift wrap", "", "", "Please enter a valid Price"},
  };
  // Both errors are compared in each round, so a message left from the round before fails too:
  // "abc" marks the name, and the next valid name must clear it. The dialog stays open after each
  // refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.price);
    fill("customProductName", c.name);
    fill("customProductPrice", c.price);
    clickIn("customProductDialog", "pairSecond");
    EXPECT_EQ(dynamic_cast<AppTextField*>(byName("customProductName"))->errorText(), c.nameError);
    EXPECT_EQ(dynamic_cast<AppTextField*>(byName("customProductPrice"))->errorText(), c.priceError);
    EXPECT_TRUE(navigator->topIsModal());
  }
  // A click outside does not close it; "Cancel" does and keeps the text.
  fill("customProductPrice", "2.50");
  clickIn("customProductDialog", "pairFirst");
  ASSERT_TRUE(waitFor([&] { return !navigator->topIsModal(); }));
  clickNamed("addCustomProduct");
  // A cancelled dialog gives its text back when opened again, while the check at the end shows
  // that an added product leaves the fields empty.
  EXPECT_EQ(dynamic_cast<AppTextField*>(byName("customProductPrice"))->text(), "2.50");
  fill("customProductName", "Gift wrapping");
  shoot("cart-custom-dialog-light");
  clickIn("customProductDialog", "pairSecond");
  ASSERT_TRUE(waitFor([&] { return page()->lines()->size() == 1; }));
  // A reference into the page's own list, so it is read here before anything reloads that list.
  const CartModel& typed = page()->lines()->front();
  EXPECT_EQ(typed.type, "custom");
  EXPECT_EQ(typed.name, "Gift wrapping");
  EXPECT_EQ(typed.price, JsonValue("2.50"));
  // The custom line is in the stored cart too, not just on the page.
  EXPECT_EQ(stored().size(), 1u);
  clickNamed("addCustomProduct");
  EXPECT_EQ(dynamic_cast<AppTextField*>(byName("customProductName"))->text(), "");
}

TEST_F(CartTest, AHoldOpensTheDashboardOnItsHeldCartsWithAnEmptyCart) {
  storeCustomer(201);
  // Each draw returns 7. That is enough here, since a single custom line cannot clash with another
  // one.
  CartModel typed = customProductLine("Gift wrapping", "2.50", "", [] { return 7u; });
  storeLines({line(101, "Espresso Beans", "9.50", 2)}, {typed});
  GlobalData::data().currentDiscount() = Json{{"type", "Fixed"}, {"amount", "1"}};
  // Counts the cart-cleared messages. The subscription is made before the hold, or the message
  // would be missed.
  int cleared = 0;
  Subscription sub =
      NotifyCenter::instance().subscribe(topics::kNotifyCartCleared, [&](const std::any&) { ++cleared; });
  openCart();
  page()->holdCart();
  ASSERT_NE(byName("holdCartAlert"), nullptr);
  clickIn("holdCartAlert", "pairFirst");
  // An empty note is refused with a message on the field and the dialog stays, so the same button
  // is pressed again once the note is set.
  EXPECT_EQ(dynamic_cast<AppTextField*>(byName("holdNote"))->errorText(), "Required");
  auto* note = dynamic_cast<AppTextField*>(byName("holdNote"));
  note->setText("Anna picks up later");
  clickIn("holdCartAlert", "pairFirst");
  EXPECT_TRUE(noticeShown("Cart added to hold successfully!!"));
  ASSERT_TRUE(waitFor([&] { return topName() == "/posDashboardScreen"; }));
  auto* dashboard = dynamic_cast<PosDashboardScreen*>(top());
  EXPECT_EQ(dashboard->selectedTab(), 1);
  // The dashboard stands alone on the stack, so going back cannot lead to the cart that was just
  // emptied.
  EXPECT_EQ(navigator->depth(), 1u);
  EXPECT_EQ(byName("counterDrawerAlert"), nullptr);
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(GlobalData::data().currentDiscount().empty());
  // At least one message; how many are sent is left open.
  EXPECT_GE(cleared, 1);
  // The held-cart tab shows the new one, custom line included.
  ASSERT_TRUE(waitFor([&] {
    auto* holds = dynamic_cast<HoldCartScreen*>(byName("holdCartScreen"));
    // The tab and its list arrive after the route has changed, so both the screen and the count
    // are polled.
    return holds && holds->holdCartList().size() == 4;
  }));
  auto* holds = dynamic_cast<HoldCartScreen*>(byName("holdCartScreen"));
  const auto& newest = holds->holdCartList().back();
  // The regular and the custom line come from two boxes in the database and end up in one list in
  // the held cart.
  EXPECT_EQ(newest.cartData->cartData->size(), 2u);
  EXPECT_EQ(newest.cartData->holdData->note, "Anna picks up later");
  shoot("dashboard-hold-tab-light");
}

// Whether the widget stands whole inside the window, above the top of `below` when given.
::testing::AssertionResult wholeInWindow(Gtk::Widget& widget, Gtk::Widget& root,
                                         Gtk::Widget* below = nullptr) {
  // All edges are measured in the root's coordinates, and x is only there to take the unused
  // value. The limit is the root's height unless `below` gives a nearer one.
  int x = 0, top = 0, bottom = 0, limit = root.get_allocated_height();
  widget.translate_coordinates(root, 0, 0, x, top);
  widget.translate_coordinates(root, 0, widget.get_allocated_height(), x, bottom);
  if (below) below->translate_coordinates(root, 0, 0, x, limit);
  // The last condition refuses a widget without height, which would otherwise pass as fitting
  // anywhere.
  if (widget.is_visible() && top >= 0 && bottom <= limit && bottom > top)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "spans " << top << ".." << bottom << " of 0.." << limit;
}

TEST_F(CartTest, TheGrandTotalAndPayAreInViewWhenTheCartOpens) {
  std::vector<CartModel> lines;
  for (int i = 0; i < 8; ++i) lines.push_back(line(101 + i, "Line " + std::to_string(i), "2.50", 1));
  struct Size {
    int width, height;
    const char* name;
  };
  // 1280 x 1024 is the whole screen of the test display: the maximised window.
  for (Size size : {Size{500, 500, "500"}, Size{1280, 800, "1280x800"}, Size{1280, 1024, "maximised"}}) {
    for (bool dark : {false, true}) {
      SCOPED_TRACE(std::string(size.name) + (dark ? " dark" : " light"));
      // Each of the six rounds, three sizes in two themes, starts afresh, so the customer and the
      // lines are stored again before the page opens.
      newRow();
      storeCustomer(201);
      storeLines(lines);
      GlobalData::data().couponData() = Json::object();
      setDark(dark);
      start("/posCartScreen", {}, size.width, size.height);
      ASSERT_TRUE(waitFor([&] { return page() && !page()->loading() && page()->lines(); }));
      settle();
      // Nothing scrolled: as the cart opens.
      auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(byName("cartPage"));
      ASSERT_NE(scroller, nullptr);
      // A page that had scrolled down by itself could show the total as well, so the offset must
      // still be zero.
      EXPECT_EQ(scroller->get_vadjustment()->get_value(), 0);
      Gtk::Widget& buttons = *byName("cartButtons");
      // Measured against the top of the buttons, not the window's edge: a total hidden behind them
      // would still lie inside the window.
      EXPECT_TRUE(wholeInWindow(*byName("grandTotalRow"), root(), &buttons));
      EXPECT_TRUE(wholeInWindow(buttons, root()));
      EXPECT_EQ(rowAmount("grandTotalRow"), formatPrice(8 * 2.5));
      // The line list still keeps room for three whole rows, scrolling above the totals.
      int rows = 0;
      for (int i = 0; i < 3; ++i) rows += byName("cartLine " + std::to_string(i))->get_allocated_height();
      // Three rows have two gaps between them, counted as 10 pixels each. Without this check the
      // totals could be kept in view by squeezing the list to nothing.
      EXPECT_GE(byName("cartLines")->get_allocated_height(), rows + 2 * 10);
      shoot(std::string("cart-open-") + size.name + (dark ? "-dark" : "-light"));
      // Its icon buttons say what they do.
      for (const char* name : {"appBarBack", "addCustomProduct", "clearCart", "qtyMinus", "qtyPlus"}) {
        // A screen reader has only this name to go by on a button that shows an icon and no text.
        Glib::RefPtr<Atk::Object> accessible = byName(name)->get_accessible();
        EXPECT_FALSE(accessible->get_name().empty()) << name;
      }
    }
  }
}

}  // namespace
