// The payment screen under Xvfb on the fake clock, with the real tendering screen and
// confirmation page: a cash sale offline from the tiles to the confirmation, the layout at
// 839 and 840, a double click on "Pay" that sends one request, and a refused order that leaves
// the sale as it was.

#include <nlohmann/json.hpp>

#include "../screens_fixture.h"
#include "Database/global_data.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "helper/extensions.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "screens/pos_order_confirmation_screen/views/pos_order_confirmation_page.h"
#include "screens/pos_payment_details_screen/views/payment_price_details_view.h"
#include "screens/pos_payment_details_screen/views/pos_payment_screen.h"
#include "screens/pos_payment_transaction/views/payment_transaction_screen.h"
#include "support/sale_inputs.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

CartModel paymentLine(std::int64_t id, const std::string& name, const std::string& price, std::int64_t qty) {
  CartModel l = test::simpleLine(id, name, price, qty);
  l.id = id;
  return l;
}

class PaymentScreenTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    if (IsSkipped()) return;
    markerRoute("/posCustomerScreen");
    signInDirectly();
    GlobalData::internetAvailable = false;
    GlobalData::data().clearPaymentData();
    GlobalData::data().pendingOrderNote.clear();
    GlobalData::data().couponData() = Json::object();
    GlobalData::data().currentDiscount() = Json::object();
    Json customer = store->data()["customers"][0];
    customer["id"] = 201;
    put(QuarnConstants::defaultCustomerKey, toJsonText(customer));
    // 2 x 9.50 + 4.45 = 23.45
    put(QuarnConstants::cartBoxKey,
        toJsonText(Json::array({paymentLine(101, "Espresso Beans", "9.50", 2).toJson(),
                                paymentLine(103, "White Mug", "4.45", 1).toJson()})));
    put(QuarnConstants::customProductsKey, "[]");
    put(QuarnConstants::offlineOrdersKey, "[]");
  }
  void finish() override {
    ScreensTest::finish();
    GlobalData::internetAvailable = false;
    GlobalData::data().clearPaymentData();
  }
  void put(std::string_view key, const std::string& text) {
    await(QuarnManager::db().addBox(QuarnValue(text), std::string(key)));
  }
  PosPaymentScreen* page() { return dynamic_cast<PosPaymentScreen*>(byName("posPaymentScreen")); }
  PaymentTransactionScreen* tendering() {
    return dynamic_cast<PaymentTransactionScreen*>(byName("paymentTransactionScreen"));
  }
  // Opens the screen and waits for the cart, then the methods 1 s later.
  void open(int width, int height = 800) {
    start("/posPaymentScreen", {}, width, height);
    ASSERT_TRUE(waitFor([&] { return page() && !page()->lines().empty() && page()->customer(); }));
    EXPECT_EQ(page()->methods(), std::nullopt);
    advance(Millis(1000));
    ASSERT_TRUE(waitFor([&] { return page()->methods().has_value() && byName("cashTile"); }));
    settle();
  }
  // The cash tile, an amount typed and confirmed at once.
  void tenderCash(const std::string& amount) {
    click(*byName("cashTile"));
    ASSERT_TRUE(waitFor([&] { return tendering() && topName() == "/posTransactionScreen"; }));
    ASSERT_TRUE(waitFor([&] { return !tendering()->lines().empty(); }));
    settle();
    dynamic_cast<Gtk::Entry*>(byName("tenderAmountField"))->set_text(amount);
    click(*byName("confirmOrderButton"));
    ASSERT_TRUE(waitFor([&] { return topName() == "/posPaymentScreen"; }));
    settle();
  }
  bool noticeShown(const std::string& text) {
    return waitFor([&] {
      for (const auto& n : notices())
        if (n == text) return true;
      return false;
    });
  }
  std::string breakdown(const char* key) { return *GlobalData::data().paymentDetails().find(key); }
};

TEST_F(PaymentScreenTest, ACashSaleOfflineFromTheTilesToTheConfirmation) {
  open(1000);
  EXPECT_TRUE(page()->wide());
  EXPECT_EQ(breakdown("Total"), "23.45");
  EXPECT_EQ(textOf(*byName("tenderBadgeText")), "Awaiting Payment");
  // Not ready: the note instead of the button.
  EXPECT_NE(byName("tenderNote"), nullptr);
  EXPECT_EQ(byName("completeOrderButton"), nullptr);
  shoot("payment-wide-light");

  tenderCash("30");
  // Confirmed right after typing: the amount counts.
  EXPECT_EQ(breakdown("Pay By Cash"), "30");
  EXPECT_EQ(breakdown("Change"), "6.55");
  ASSERT_TRUE(waitFor([&] { return byName("completeOrderButton") != nullptr; }));
  EXPECT_EQ(unnamedIconButtons(root()), std::vector<std::string>{});
  // The next step has the focus.
  EXPECT_TRUE(byName("completeOrderButton")->has_focus());
  EXPECT_EQ(page()->selected()->paymentSlug, "cash");
  EXPECT_EQ(textOf(*byName("tenderBadgeText")), "Paid in Full");
  EXPECT_NE(byName("changeDueRow"), nullptr);
  setDark(true);
  shoot("payment-wide-ready-dark");
  setDark(false);

  click(*byName("completeOrderButton"));
  EXPECT_TRUE(noticeShown("Order Created Successfully!!"));
  std::vector<OfflineOrderModel> waiting = await(OfflineOrderQueue::shared().orders());
  ASSERT_EQ(waiting.size(), 1u);
  const CreateOrderInputModel& input = *waiting[0].offlineOrders;
  EXPECT_EQ(input.cashPay, "30");
  EXPECT_EQ(input.cardPay, "0.00");
  EXPECT_EQ(input.paymentMode, "cash");
  EXPECT_EQ(input.customerId, 201);
  EXPECT_EQ(input.tendered, "30.0");
  EXPECT_TRUE(await(readCartLines()).empty());

  advance(Millis(1199));
  EXPECT_EQ(topName(), "/posPaymentScreen");
  advance(Millis(1));
  ASSERT_TRUE(waitFor([&] { return topName() == "/PosOrderConfirmationPage"; }));
  EXPECT_EQ(navigator->depth(), 1u);
  // The payment screen went and reset the breakdown; the page kept the sale's amounts.
  EXPECT_EQ(breakdown("Pay By Cash"), "0.00");
  EXPECT_EQ(textOf(*findByName(*byName("cashCollectedRow"), "rowAmount")), formatPrice(30.0));
  EXPECT_EQ(textOf(*findByName(*byName("orderTotalRow"), "rowAmount")), formatPrice(23.45));
  EXPECT_EQ(textOf(*findByName(*byName("changeDueRow"), "rowAmount")), formatPrice(6.55));
}

// At 500 x 500 the amount field is in view when the cash screen opens; Enter in it confirms,
// the focus goes to "Pay", and Enter there sells: a cash sale by keyboard alone.
TEST_F(PaymentScreenTest, ACashSaleByKeyboardAloneAt500By500) {
  open(500, 500);
  // The tile lies below the summary at this height: it is taken as a tap on it.
  for (const PaymentData& method : *page()->methods()) {
    if (method.paymentSlug == "cash") page()->selectMethods({method});
  }
  ASSERT_TRUE(waitFor([&] { return tendering() && topName() == "/posTransactionScreen"; }));
  ASSERT_TRUE(waitFor([&] { return !tendering()->lines().empty(); }));
  settle();
  auto* field = dynamic_cast<Gtk::Entry*>(byName("tenderAmountField"));
  ASSERT_TRUE(field->has_focus());
  // Within the visible part of the page's scrolled column.
  Gtk::Widget* scroller = field->get_parent();
  while (scroller && !dynamic_cast<Gtk::ScrolledWindow*>(scroller)) scroller = scroller->get_parent();
  ASSERT_NE(scroller, nullptr);
  int x = 0, y = 0;
  ASSERT_TRUE(field->translate_coordinates(*scroller, 0, 0, x, y));
  EXPECT_GE(y, 0);
  EXPECT_LE(y + field->get_allocated_height(), scroller->get_allocated_height());
  shoot("tendering-cash-500x500-light");

  typeText("30");
  pressKey("Return");
  ASSERT_TRUE(waitFor([&] { return topName() == "/posPaymentScreen"; }));
  settle();
  EXPECT_EQ(breakdown("Pay By Cash"), "30");
  Gtk::Widget* pay = byName("payButton");
  ASSERT_NE(pay, nullptr);
  EXPECT_TRUE(pay->has_focus());
  pressKey("Return");
  EXPECT_TRUE(noticeShown("Order Created Successfully!!"));
  std::vector<OfflineOrderModel> waiting = await(OfflineOrderQueue::shared().orders());
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].offlineOrders->cashPay, "30");
}

TEST_F(PaymentScreenTest, TheLayoutTurnsWideAt840) {
  for (int width : {839, 840}) {
    newRow();
    SCOPED_TRACE(width);
    open(width);
    ASSERT_TRUE(waitFor([&] { return byName(width >= 840 ? "wideLayout" : "narrowLayout") != nullptr; }));
    EXPECT_EQ(page()->wide(), width >= 840);
    EXPECT_EQ(byName(width >= 840 ? "narrowLayout" : "wideLayout"), nullptr);
    // The card's item toggle.
    EXPECT_EQ(textOf(*byName("orderItemsText")), "Order Items (2)");
    if (width < 840) {
      EXPECT_EQ(byName("payButton"), nullptr);
      shoot("payment-narrow-light");
    }
  }
}

TEST_F(PaymentScreenTest, ADoubleClickOnPaySendsOneOrder) {
  GlobalData::internetAvailable = true;
  open(700);
  tenderCash("23.45");
  ASSERT_TRUE(waitFor([&] { return byName("payButton") != nullptr; }));
  fake_store::ScriptedAnswer held;
  held.hold = true;
  held.body = R"({"id": 9001, "order_id": 9001})";
  store->scriptNext("create-order", held);
  // Two clicks on the spot where "Pay" is: the second finds the overlay, or the button
  // again, while the first order is out.
  Gtk::Widget* pay = byName("payButton");
  int x = 0, y = 0;
  ASSERT_TRUE(pay->translate_coordinates(root(), pay->get_allocated_width() / 2,
                                         pay->get_allocated_height() / 2, x, y));
  clickAt(root(), x, y);
  clickAt(root(), x, y);
  ASSERT_TRUE(waitFor([&] { return store->heldCount() == 1; }));
  EXPECT_TRUE(page()->ordering());
  // A later cart load takes the overlay's flag away; the order in flight still stops "Pay".
  page()->processPayment();
  settle();
  store->releaseHeld();
  EXPECT_TRUE(noticeShown("Order Created Successfully!!"));
  auto requests = requestsTo("create-order");
  ASSERT_EQ(requests.size(), 1u);
  const std::string data = Json::parse(requests[0].body)["data"];
  EXPECT_EQ(store->createOrderCount(data), 1);
  advance(Millis(1200));
  ASSERT_TRUE(waitFor([&] { return topName() == "/PosOrderConfirmationPage"; }));
}

TEST_F(PaymentScreenTest, ARefusedOrderLeavesTheSaleAndPayWorksAgain) {
  GlobalData::internetAvailable = true;
  open(700);
  tenderCash("25");
  ASSERT_TRUE(waitFor([&] { return byName("payButton") != nullptr; }));
  fake_store::ScriptedAnswer refused;
  refused.status = 409;
  refused.body = R"({"message":"Out of stock"})";
  store->scriptNext("create-order", refused);
  click(*byName("payButton"));
  EXPECT_TRUE(noticeShown("Out of stock"));
  ASSERT_TRUE(waitFor([&] { return !page()->ordering() && !page()->loading(); }));
  EXPECT_EQ(breakdown("Pay By Cash"), "25");
  EXPECT_EQ(await(readCartLines()).size(), 2u);
  // The second try goes through.
  click(*byName("payButton"));
  EXPECT_TRUE(noticeShown("Order Created Successfully!!"));
  EXPECT_EQ(requestsTo("create-order").size(), 2u);
}

// The store took the order and the answer was lost on the way: the cashier is told so once,
// the sale is kept (never filed a second time by a retry) and the page of a kept order follows.
TEST_F(PaymentScreenTest, ALostAnswerKeepsTheSaleAndSaysSo) {
  GlobalData::internetAvailable = true;
  open(700);
  tenderCash("25");
  ASSERT_TRUE(waitFor([&] { return byName("payButton") != nullptr; }));
  fake_store::ScriptedAnswer lost;
  lost.accept = true;
  lost.fault = fake_store::ScriptedAnswer::Fault::dropConnection;
  store->scriptNext("create-order", lost);
  click(*byName("payButton"));
  EXPECT_TRUE(noticeShown(
      "The store did not confirm this order. It is kept and will be checked before it is sent again."));
  shoot("payment_unconfirmed_order");
  EXPECT_TRUE(await(readCartLines()).empty());
  std::vector<OfflineOrderModel> kept = await(OfflineOrderQueue::shared().orders());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].sendAttempt.has_value());
  advance(Millis(1200));
  ASSERT_TRUE(waitFor([&] { return topName() == "/PosOrderConfirmationPage"; }));
  EXPECT_EQ(requestsTo("create-order").size(), 1u);
}

}  // namespace
