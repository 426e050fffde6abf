// The payment summary card: the badge and the rows for each state of the tender, and the item
// rows with the line totals the cart shows.

#include "screens/pos_payment_details_screen/views/payment_price_details_view.h"

#include <nlohmann/json.hpp>

#include "../screens_fixture.h"
#include "Database/global_data.h"
#include "helper/extensions.h"
#include "support/sale_inputs.h"

using namespace till;
using namespace till::test;

namespace {

// The tender goes in through GlobalData and the cart lines through update(). The widgets are then
// looked up by name and their text compared.
class PaymentPriceDetailsTest : public ScreensTest {
 public:
  // GlobalData is shared by the whole process, so a tender left here would change the figures of
  // the next test.
  void finish() override {
    ScreensTest::finish();
    GlobalData::data().clearPaymentData();
  }
  // Collects the rows in the order of this fixed list, not in the card's layout order. Absent rows
  // are skipped, so comparing the whole vector also proves that no other listed row is shown.
  std::vector<std::string> rows(PaymentPriceDetailsView& card) {
    std::vector<std::string> names;
    for (const char* n : {"totalCartValueRow", "paidByCashRow", "paidByOtherRow", "remainingRow",
                          "changeDueRow", "statusRow"}) {
      // "rowAmount" is searched inside the row because each row uses that same name.
      if (Gtk::Widget* row = findByName(card, n))
        names.push_back(n + (": " + textOf(*findByName(*row, "rowAmount"))));
    }
    return names;
  }
};

TEST_F(PaymentPriceDetailsTest, BadgeAndRowsFollowTheTender) {
  // Expected amounts go through formatPrice, so they follow the active currency format. Cash 50 on
  // 40 leaves 10 of change; 15 + 25 meets 40 exactly, so the status row stands in for both the
  // remaining and the change row.
  struct Row {
    const char *total, *cash, *other;
    const char* badge;
    std::vector<std::string> rows;
  } table[] = {
      {"40",
       "0.00",
       "0.00",
       "Awaiting Payment",
       {"totalCartValueRow: " + formatPrice(40.0), "remainingRow: " + formatPrice(40.0)}},
      {"40",
       "20",
       "0.00",
       "Partially Paid",
       {"totalCartValueRow: " + formatPrice(40.0), "paidByCashRow: " + formatPrice(20.0),
        "remainingRow: " + formatPrice(20.0)}},
      {"40",
       "50",
       "0.00",
       "Paid in Full",
       {"totalCartValueRow: " + formatPrice(40.0), "paidByCashRow: " + formatPrice(50.0),
        "changeDueRow: " + formatPrice(10.0)}},
      {"40",
       "15",
       "25",
       "Paid in Full",
       {"totalCartValueRow: " + formatPrice(40.0), "paidByCashRow: " + formatPrice(15.0),
        "paidByOtherRow: " + formatPrice(25.0), "statusRow: Fully Paid \u2713"}},
      // A lone "." counts nothing.
      {"40",
       ".",
       "0.00",
       "Awaiting Payment",
       {"totalCartValueRow: " + formatPrice(40.0), "remainingRow: " + formatPrice(40.0)}},
  };
  // One line of 1 x 40 agrees with the "Total" of each table row.
  const std::vector<CartModel> lines{test::simpleLine(std::nullopt, "Tea", "40", 1)};
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(row.total) + " " + row.cash + " " + row.other);
    GlobalData& data = GlobalData::data();
    // The three amounts must be stored before paymentFigures() runs: the lines stay the same, so
    // only these make the figures differ from row to row.
    data.setPaymentDetails("Total", row.total);
    data.setPaymentDetails("Pay By Cash", row.cash);
    data.setPaymentDetails("Pay By Other", row.other);
    PaymentPriceDetailsView card;
    card.update(lines, paymentFigures(lines));
    EXPECT_EQ(textOf(*findByName(card, "tenderBadgeText")), row.badge);
    EXPECT_EQ(rows(card), row.rows);
  }
  // A fresh breakdown, before the payment screen stored its total.
  GlobalData::data().clearPaymentData();
  // With no lines and nothing tendered nothing is owed, which counts as paid; without items there
  // is no toggle either.
  PaymentPriceDetailsView fresh;
  fresh.update({}, paymentFigures({}));
  EXPECT_EQ(textOf(*findByName(fresh, "tenderBadgeText")), "Paid in Full");
  EXPECT_NE(findByName(fresh, "statusRow"), nullptr);
  EXPECT_EQ(findByName(fresh, "orderItemsToggle"), nullptr);
}

TEST_F(PaymentPriceDetailsTest, ItemRowsShowTheLineTotals) {
  CartModel cheese = test::simpleLine(std::nullopt, "Mountain Cheese", "10", 1);
  // The weight scales the price: 10 x 0.5 = 5.00.
  cheese.boughtWeight = 0.5;
  // An empty name is shown as "Item", and 2 x 4.50 gives 9.00.
  CartModel mug = test::simpleLine(std::nullopt, "", "4.50", 2);
  PaymentPriceDetailsView card;
  const std::vector<CartModel> three{test::simpleLine(std::nullopt, "Tea", "3", 1), cheese, mug};
  card.update(three, paymentFigures(three));
  // Counts lines, not units: the quantities here add up to 4.
  EXPECT_EQ(textOf(*findByName(card, "orderItemsText")), "Order Items (3)");
  // Item rows can't be found until the card is expanded.
  EXPECT_EQ(findByName(card, "orderItem 0"), nullptr);
  auto* toggle = dynamic_cast<Gtk::Button*>(findByName(card, "orderItemsToggle"));
  toggle->clicked();
  ASSERT_TRUE(card.expanded());
  // The number in the name is the line's position from 0, so 1 is the cheese.
  Gtk::Widget* weighed = findByName(card, "orderItem 1");
  ASSERT_NE(weighed, nullptr);
  EXPECT_EQ(textOf(*findByName(*weighed, "orderItemAmount")), formatPrice(5.0));
  Gtk::Widget* unnamed = findByName(card, "orderItem 2");
  EXPECT_EQ(textOf(*findByName(*unnamed, "orderItemQty")), "2x");
  EXPECT_EQ(textOf(*findByName(*unnamed, "orderItemName")), "Item");
  EXPECT_EQ(textOf(*findByName(*unnamed, "orderItemAmount")), formatPrice(9.0));
  // The toggle's state outlives an update.
  const std::vector<CartModel> one{test::simpleLine(std::nullopt, "Tea", "3", 1)};
  // No second click: the row must be there because the card stayed expanded.
  card.update(one, paymentFigures(one));
  EXPECT_NE(findByName(card, "orderItem 0"), nullptr);
}

}  // namespace
