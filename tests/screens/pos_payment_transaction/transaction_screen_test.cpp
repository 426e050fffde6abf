// The tendering screen under Xvfb on the fake clock: the quick amounts and the settled amount
// in the breakdown, the field's filter, confirming right after typing and while an amount is
// applied, and the other-methods tender with its gateway chooser.

#include <nlohmann/json.hpp>

#include "../screens_fixture.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "helper/extensions.h"
#include "platform/async/loop.h"
#include "screens/pos_payment_transaction/views/other_payment_methods.h"
#include "screens/pos_payment_transaction/views/payment_transaction_screen.h"
#include "support/sale_inputs.h"

using namespace till;
using namespace till::test;

namespace {

// Runs the tendering screen in a real window, from opening to the value it returns. This coroutine
// pushes the screen and, once it closes, stores its result and sets a flag; both targets are
// fixture members, because the coroutine is still waiting when open() returns. The tests type,
// click and move the clock, then read the breakdown in GlobalData. Timing matters throughout: a
// change to the field stands for 350 ms before it is applied, and applying takes another 300 ms.
Task<> pushFor(Navigator* navigator, std::vector<PaymentData> methods, std::any* result, bool* closed) {
  *result = co_await navigator->push("/posTransactionScreen", std::move(methods));
  *closed = true;
}

class TransactionScreenTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    // A skip in the base class returns only from the base's own function, so this override has to
    // stop by itself.
    if (IsSkipped()) return;
    markerRoute("/posPaymentScreen");
    markerRoute("/posCustomerScreen");
    signInDirectly();
    // The payment data and the order note are process-wide; leftovers from an earlier test would
    // change the figures and the returned note.
    GlobalData::data().clearPaymentData();
    GlobalData::data().pendingOrderNote.clear();
    // The quick amounts and change expected below are worked out from this total.
    GlobalData::data().setPaymentDetails("Total", "23.45");
    await(QuarnManager::db().addBox(QuarnValue("[]"), std::string(QuarnConstants::cartBoxKey)));
  }
  void finish() override {
    ScreensTest::finish();
    GlobalData::data().clearPaymentData();
    GlobalData::data().pendingOrderNote.clear();
  }
  // The tendering screen pushed over a stand-in payment screen, as its tile does.
  void open(std::vector<PaymentData> methods, int width = 700) {
    start("/posPaymentScreen", {}, width, 900);
    spawn(pushFor(navigator.get(), std::move(methods), &result, &closed));
    // The route and the amount field are awaited separately, as the field may appear later than
    // the screen itself.
    ASSERT_TRUE(waitFor([&] { return screen() && topName() == "/posTransactionScreen"; }));
    ASSERT_TRUE(waitFor([&] { return byName("tenderAmountField") != nullptr; }));
    settle();
  }
  PaymentTransactionScreen* screen() {
    // Null while the screen is absent, which lets open() poll it.
    return dynamic_cast<PaymentTransactionScreen*>(byName("paymentTransactionScreen"));
  }
  Gtk::Entry& field() { return *dynamic_cast<Gtk::Entry*>(byName("tenderAmountField")); }
  std::string breakdown(const char* key) { return *GlobalData::data().paymentDetails().find(key); }
  std::string chip(const char* name) {
    Gtk::Widget* c = byName(name);
    // A chip that is missing gives "(none)", so a comparison fails with a readable text instead of
    // a null access.
    return c ? textOf(*findByName(*c, "chipAmount")) : "(none)";
  }
  bool noticeShown(const std::string& text) {
    // Polled, because a notice may appear some turns of the loop after the click that causes it.
    return waitFor([&] {
      for (const auto& n : notices())
        if (n == text) return true;
      return false;
    });
  }
  std::any result;
  bool closed = false;
};

TEST_F(TransactionScreenTest, QuickAmountsSettleIntoTheBreakdown) {
  open({paymentMethod("0", "cash", "Cash Payment")});
  EXPECT_NE(findByText(root(), "Cash Payment"), nullptr);
  EXPECT_EQ(byName("otherPaymentMethods"), nullptr);
  EXPECT_EQ(screen()->selected()->paymentSlug, "cash");
  EXPECT_EQ(chip("chipExact"), formatPrice(23.45));
  EXPECT_EQ(chip("chipNextTen"), formatPrice(30.0));
  EXPECT_EQ(chip("chipNextTwenty"), formatPrice(40.0));
  shoot("tendering-cash-light");

  // Must be set before the click, since settling the amount removes the chips, the clicked one
  // included.
  EndWatch clickedChip(*byName("chipNextTen"));
  click(*byName("chipNextTen"));
  settle();
  EXPECT_EQ(field().get_text(), "30.00");
  // One millisecond short of the 350 ms pause nothing is applied yet; the next one starts it.
  advance(Millis(349));
  EXPECT_FALSE(screen()->applying());
  advance(Millis(1));
  EXPECT_TRUE(screen()->applying());
  // Confirming while the amount is applied does nothing.
  screen()->confirm();
  EXPECT_EQ(topName(), "/posTransactionScreen");
  advance(Millis(300));
  EXPECT_FALSE(screen()->applying());
  EXPECT_EQ(breakdown("Pay By Cash"), "30.00");
  EXPECT_EQ(breakdown("Change"), "6.55");
  // 30.00 covers the total, so no quick amount is left to offer.
  EXPECT_EQ(byName("chipExact"), nullptr);
  // The chips went while the clicked one's signal ran; it ended afterwards.
  EXPECT_TRUE(clickedChip.ended());
  EXPECT_NE(byName("changeDueRow"), nullptr);

  // Only the text standing 350 ms after the last change is applied.
  field().set_text("1");
  // 200 ms is inside the pause, so "10" restarts it and "1" is never stored.
  advance(Millis(200));
  field().set_text("10");
  // 350 ms of pause plus 300 ms of applying.
  advance(Millis(650));
  EXPECT_EQ(breakdown("Pay By Cash"), "10");
  // 23.45 - 10 leaves 13.45, and the next ten above it is 20.
  EXPECT_EQ(chip("chipExact"), formatPrice(13.45));
  EXPECT_EQ(chip("chipNextTen"), formatPrice(20.0));
  EXPECT_EQ(textOf(*byName("tenderBadgeText")), "Partially Paid");
  // Every icon button shown (the amount's clear one too) says what it does.
  EXPECT_EQ(unnamedIconButtons(root()), std::vector<std::string>{});
  // The clear button stores "0.00".
  click(*byName("tenderClear"));
  advance(Millis(650));
  EXPECT_EQ(breakdown("Pay By Cash"), "0.00");
}

TEST_F(TransactionScreenTest, TheFieldKeepsTheLeadingAmount) {
  open({paymentMethod("0", "cash", "Cash Payment")});
  const std::pair<const char*, const char*> rows[] = {
      {"12.345", "12.34"}, {"12a", "12"}, {"a1", ""}, {".", "."}, {"7.5.1", "7.5"}};
  // Pasted whole.
  for (const auto& [pasted, kept] : rows) {
    SCOPED_TRACE(pasted);
    field().set_text(pasted);
    settle();
    EXPECT_EQ(field().get_text(), kept);
  }
  // Typed key by key: a refused key is dropped, the cursor stays at the end.
  field().set_text("");
  field().grab_focus();
  settle();
  // The x is refused, and so is the 5, which would be a third decimal.
  typeText("12.3x45");
  settle();
  EXPECT_EQ(field().get_text(), "12.34");
}

TEST_F(TransactionScreenTest, ConfirmingRightAfterTypingAppliesTheAmount) {
  open({paymentMethod("0", "cash", "Cash Payment")});
  // Nothing tendered yet.
  click(*byName("confirmOrderButton"));
  EXPECT_TRUE(noticeShown("Please enter the amount to proceed!!"));
  field().set_text("50");
  dynamic_cast<Gtk::TextView*>(byName("remarkText"))->get_buffer()->set_text("Gift wrap");
  // The 350 ms pause has not run out, so confirming has to apply the 50 itself before the screen
  // closes: 50 - 23.45 = 26.55.
  click(*byName("confirmOrderButton"));
  ASSERT_TRUE(waitFor([&] { return closed; }));
  EXPECT_EQ(breakdown("Pay By Cash"), "50");
  EXPECT_EQ(breakdown("Change"), "26.55");
  EXPECT_EQ(GlobalData::data().pendingOrderNote, "Gift wrap");
  // The pointer form gives null for a wrong or empty result, so the failure is reported before the
  // cast below would throw.
  ASSERT_NE(std::any_cast<PaymentData>(&result), nullptr);
  EXPECT_EQ(std::any_cast<PaymentData>(result).paymentSlug, "cash");
  // The debounce that was cut short never fires again.
  advance(Millis(1000));
  EXPECT_EQ(breakdown("Pay By Cash"), "50");
}

TEST_F(TransactionScreenTest, AnOtherMethodsTenderNeedsAGateway) {
  // Without a cash method in the list, the amount goes under "Pay By Other" and the gateway
  // chooser is shown.
  open({paymentMethod("-1", "card", "Card Payment"), paymentMethod("7", "paypal_express", "PayPal"),
        paymentMethod("8", "upi_pay", "UPI")},
       1000);
  EXPECT_TRUE(screen()->wide());
  EXPECT_NE(findByText(root(), "Other Payments"), nullptr);
  // The card method is in the list but is not offered as a gateway.
  EXPECT_EQ(byName("gateway card"), nullptr);
  ASSERT_NE(byName("gateway paypal_express"), nullptr);
  ASSERT_NE(byName("gateway upi_pay"), nullptr);
  // The full total, so that the refusal below can come only from the missing method.
  field().set_text("23.45");
  advance(Millis(650));
  EXPECT_EQ(breakdown("Pay By Other"), "23.45");
  EXPECT_EQ(breakdown("Pay By Cash"), "0.00");
  click(*byName("confirmOrderButton"));
  EXPECT_TRUE(noticeShown("Please select a payment method"));
  EXPECT_FALSE(closed);
  click(*byName("gateway upi_pay"));
  settle();
  // The position counts the hidden card method: card 0, paypal_express 1, upi_pay 2.
  EXPECT_EQ(dynamic_cast<OtherPaymentMethods*>(byName("otherPaymentMethods"))->chosen(), 2);
  shoot("tendering-other-wide-light");
  click(*byName("confirmOrderButton"));
  ASSERT_TRUE(waitFor([&] { return closed; }));
  EXPECT_EQ(std::any_cast<PaymentData>(result).paymentSlug, "upi_pay");
}

TEST_F(TransactionScreenTest, LeavingByTheBackArrowReturnsNothingAndKeepsTheAmount) {
  open({paymentMethod("0", "cash", "Cash Payment")});
  field().set_text("5");
  advance(Millis(650));
  click(*byName("appBarBack"));
  ASSERT_TRUE(waitFor([&] { return closed; }));
  // An empty result tells the caller that no method was confirmed, though the applied amount stays
  // in the breakdown.
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(breakdown("Pay By Cash"), "5");
}

TEST_F(TransactionScreenTest, TabAndShiftTabLeaveTheRemark) {
  open({paymentMethod("0", "cash", "Cash Payment")});
  auto* remark = dynamic_cast<Gtk::TextView*>(byName("remarkText"));
  ASSERT_NE(remark, nullptr);
  // GTK reports Shift+Tab as the key ISO_Left_Tab, so both directions need their own handling. A
  // text view would by default take Tab as input.
  for (const char* key : {"Tab", "ISO_Left_Tab"}) {
    SCOPED_TRACE(key);
    click(*remark);
    // Without the focus here first, the check after the key would pass without proving anything.
    ASSERT_EQ(window->window().get_focus(), remark);
    pressKey(key);
    settle();
    EXPECT_NE(window->window().get_focus(), remark);
  }
  click(*remark);
  typeText("door 2");
  pressKey("Tab");
  settle();
  // The Tab moved the focus and left no tab character in the remark.
  EXPECT_EQ(remark->get_buffer()->get_text(), "door 2");
}

}  // namespace
