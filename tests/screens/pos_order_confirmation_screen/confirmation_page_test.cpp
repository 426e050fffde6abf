// The confirmation page under Xvfb: the sale's amounts kept after the breakdown is reset,
// "Print Invoice" through the print dispatch to the online and the offline preview, the
// "disabled" invoice option, and leaving by "Back To Home" or the back key, which leaves only
// the dashboard.

#include "../screens_fixture.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "helper/extensions.h"
#include "helper/route_arguments.h"
#include "platform/kvstore/kv_store.h"
#include "screens/pos_order_confirmation_screen/views/pos_order_confirmation_page.h"

using namespace till;
using namespace till::test;

namespace {

class ConfirmationPageTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    if (IsSkipped()) return;
    for (const char* r : {"/posInvoiceScreen", "/posOfflineInvoice", "/posPaymentScreen"}) markerRoute(r);
    // The dashboard as a page that keeps the arguments it was opened with.
    RoutePage dashboard;
    dashboard.build = [this](RouteContext& context) -> std::unique_ptr<Gtk::Widget> {
      dashboardArguments = std::any_cast<RouteArguments>(context.settings().arguments);
      auto label = std::make_unique<Gtk::Label>("dashboard");
      label->show();
      return label;
    };
    overrideRoute("/posDashboardScreen", dashboard);
    invoiceOption("");
    appStoragePref().setPrintFormat("A4 Page");
    GlobalData& data = GlobalData::data();
    data.clearPaymentData();
    data.setPaymentDetails("Total", "40");
    data.setPaymentDetails("Pay By Cash", "20");
    data.setPaymentDetails("Pay By Other", "25");
    data.setPaymentDetails("Change", "5.0");
  }
  void finish() override {
    ScreensTest::finish();
    invoiceOption("");
    GlobalData::data().clearPaymentData();
  }
  void invoiceOption(const std::string& value) {
    KvStore::shared().container("customerStorage").write("posInvoiceOptionEnabled", value);
  }
  // The page over the payment screen's stand-in, as the payment screen's replace leaves it
  // (here pushed over it, so that leaving must remove more than itself).
  void open(std::optional<OrdersData> online, std::optional<OfflineOrderModel> offline) {
    start("/posPaymentScreen", {}, 700, 800);
    RouteArguments arguments{{"orderModel", online}, {"offlineOrderModel", offline}};
    spawn(navigator->push("/PosOrderConfirmationPage", arguments));
    ASSERT_TRUE(waitFor([&] { return topName() == "/PosOrderConfirmationPage"; }));
    settle();
  }
  std::string amount(const char* row) { return textOf(*findByName(*byName(row), "rowAmount")); }
  std::optional<RouteArguments> dashboardArguments;
};

// A split tender: 20 in cash and 25 otherwise for a sale of 40.
OfflineOrderModel confirmedOfflineOrder() {
  OfflineOrderModel order;
  order.zephId = "zeph_1700000000000";
  order.offlineOrders = CreateOrderInputModel{};
  order.offlineOrders->cashPay = "20";
  order.offlineOrders->cardPay = "25";
  order.offlineOrders->paymentMode = "cash";  // the method chosen last
  order.saleTotal = "40.0";
  return order;
}

OrdersData onlineOrder() {
  OrdersData order;
  order.id = 9001;
  return order;
}

TEST_F(ConfirmationPageTest, TheAmountsOfTheSaleStayAfterTheBreakdownIsReset) {
  open(std::nullopt, confirmedOfflineOrder());
  EXPECT_NE(findByText(root(), "Thanks For Purchase"), nullptr);
  // The promise of an e-mail in the small body style, below the size of the amounts.
  auto* line =
      dynamic_cast<Gtk::Label*>(findByText(root(), "We will email you an order confirmation with detail."));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->get_style_context()->has_class("body-small"));
  auto fontSize = [](Gtk::Widget& w) {
    auto style = w.get_style_context();
    return Pango::FontDescription(style->get_font(style->get_state())).get_size();
  };
  EXPECT_LT(fontSize(*line), fontSize(*findByText(*byName("cashCollectedRow"), "Cash Collected")));
  GlobalData::data().clearPaymentData();
  // A redraw with the other theme reads nothing again.
  setDark(true);
  // Each part of the split on its own row, from the order, not from the breakdown.
  EXPECT_EQ(amount("cashCollectedRow"), formatPrice(20.0));
  EXPECT_EQ(amount("otherPaymentRow"), formatPrice(25.0));
  EXPECT_EQ(amount("orderTotalRow"), formatPrice(40.0));
  EXPECT_EQ(amount("changeDueRow"), formatPrice(5.0));
  shoot("confirmation-dark");
  setDark(false);
  shoot("confirmation-light");
}

TEST_F(ConfirmationPageTest, PrintInvoiceOpensThePreviewOfTheOrderMade) {
  struct Row {
    bool online;
    const char* preview;
  } rows[] = {{true, "/posInvoiceScreen"}, {false, "/posOfflineInvoice"}};
  for (const Row& row : rows) {
    newRow();
    SCOPED_TRACE(row.preview);
    if (row.online) {
      open(onlineOrder(), std::nullopt);
    } else {
      open(std::nullopt, confirmedOfflineOrder());
    }
    click(*findByText(root(), "Print Invoice"));
    ASSERT_TRUE(waitFor([&] { return topName() == row.preview; }));
    // The page stays under the preview.
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return topName() == "/PosOrderConfirmationPage"; }));
  }
}

TEST_F(ConfirmationPageTest, TheDisabledInvoiceOptionLeavesOnlyBackToHome) {
  invoiceOption("disabled");
  open(onlineOrder(), std::nullopt);
  EXPECT_EQ(findByText(root(), "Print Invoice"), nullptr);
  EXPECT_NE(findByText(root(), "Back To Home"), nullptr);
  dynamic_cast<PosOrderConfirmationPage*>(byName("posOrderConfirmationPage"))->printInvoice();
  settle();
  EXPECT_EQ(topName(), "/PosOrderConfirmationPage");
}

TEST_F(ConfirmationPageTest, BackToHomeAndTheBackKeyLeaveOnlyTheDashboard) {
  for (bool key : {false, true}) {
    newRow();
    SCOPED_TRACE(key ? "Escape" : "Back To Home");
    dashboardArguments.reset();
    open(onlineOrder(), std::nullopt);
    if (key) {
      pressKey("Escape");
    } else {
      click(*findByText(root(), "Back To Home"));
    }
    ASSERT_TRUE(waitFor([&] { return topName() == "/posDashboardScreen"; }));
    EXPECT_EQ(navigator->depth(), 1u);
    EXPECT_FALSE(navigator->canPop());
    ASSERT_TRUE(dashboardArguments);
    EXPECT_EQ(std::any_cast<bool>(dashboardArguments->at("showCounterAlert")), false);
    EXPECT_EQ(std::any_cast<int>(dashboardArguments->at("tabIndex")), 0);
    for (const char* k : {"Total", "Pay By Cash", "Pay By Other", "Change"})
      EXPECT_EQ(*GlobalData::data().paymentDetails().find(k), "0.00") << k;
  }
}

}  // namespace
