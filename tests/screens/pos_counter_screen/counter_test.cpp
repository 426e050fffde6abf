// The "Cashier" page against the loopback store, real widgets under Xvfb: zeros in the
// store's format without a counter, the close flow from the remark to the new record on
// "Sale History", the refetch on each tab switch, the history cards, and screenshots of the
// three tabs in both themes.

#include <nlohmann/json.hpp>

#include "Database/format_timestamp.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "platform/async/loop.h"
#include "screens/pos_counter_screen/views/pos_counter_screen.h"
#include "screens_fixture.h"
#include "support/test_env.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

// The literal is in two pieces because a hex escape takes in as many hex digits as follow it: in
// one piece, the first "0" of the amount would be read as part of the last escape.
constexpr const char* kZero =
    "\xE2\x82\xB9"
    "0.00";  // the built-in currency, INR

// Puts the symbol in front of the amount as it stands, without formatting it, so an expected value
// must be spelled in full ("500.00"). money("") gives the symbol alone, which is what a history
// card shows for a missing figure.
std::string money(const char* amount) { return std::string("\xE2\x82\xB9") + amount; }

// A null `tendered` leaves the key out of the order rather than storing a null, which is how a
// test gets an order without a tendered amount. Totals are passed as text.
Json counterOrder(int id, const std::string& date, const char* total, Json tendered, const char* mode) {
  Json o{{"id", id}, {"order_id", id}, {"order_date", date}, {"order_total", total}, {"payment_mode", mode}};
  if (!tendered.is_null()) o["tendered"] = std::move(tendered);
  return o;
}

// `note` has three cases: a text is stored, "" is stored as an empty note, and a discarded value
// leaves the "drawer_note" key out altogether. A null `cash` does stay in the record, as a null
// "cash_sale".
Json drawerRecord(const char* id, Json cash, Json note) {
  Json response{{"id", id},
                {"outlet_id", "1"},
                {"opening_balance", "500"},
                {"closing_balance", "230.0"},
                {"card_sale", "80.0"},
                {"cash_sale", std::move(cash)},
                {"date", "2025-12-06"}};
  if (!note.is_discarded()) response["drawer_note"] = std::move(note);
  return Json{{"response", response}, {"session_id", "s1"}};
}

// Signs in before each test and gives the tests short ways to seed the two sources of the page:
// the local database (open drawer, closed drawers) and the loopback store (orders). Seed first and
// call open() or showTab() afterwards, since the page reads its data on those steps.
class CounterTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    // A skip in the base class only returns from the base function, so it has to be checked again
    // here before signing in.
    if (IsSkipped()) return;
    signInDirectly();
  }
  // Only valid while a counter page is on top: the cast result is dereferenced unchecked.
  PosCounterScreen& screen() { return *dynamic_cast<PosCounterScreen*>(top()); }
  // Taken from the application's scope and not from a page, so the same call works after a second
  // counter page is pushed.
  PosCounterBloc& bloc() { return appScope->read<PosCounterBloc>(); }
  void put(std::string_view key, const Json& value) {
    // Awaited, so the value is stored before the test's next step reads it.
    await(QuarnManager::db().addBox(QuarnValue(value.dump()), std::string(key)));
  }
  // The store's orders, newest first as its pages list them.
  void storeOrders(const Json& newestFirst) {
    // The list is written in reverse: orders given as 7, 8 are stored as 8, 7, and the store's
    // newest-first pages then list 7 before 8. The whole order list is replaced, not added to.
    Json orders = Json::array();
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) orders.push_back(*it);
    store->data()["orders"] = orders;
  }
  void openCounter(const char* amount) {
    // The drawer starts without payments of its own, so the sales figures a test expects have to
    // come from storeOrders().
    put(QuarnConstants::cashDrawerKey, Json{{"openingAmount", amount}, {"paymentData", Json::array()}});
  }
  std::string historyKey() const { return QuarnConstants::keys().closedDrawerDataKey(); }
  // Opens the page and waits until the figures are in and the controller was answered.
  void open() {
    // The ASSERT below ends only this helper when it fails; the calling test goes on.
    start("/posCounterScreen");
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<PosCashCounterCommonState>(bloc().state()); }));
    settle();
  }
  void showTab(const char* title) {
    // The title must be one of the tab bar's, as the lookup is dereferenced unchecked. The click
    // alone is not enough: the state is awaited and the widgets settled, so that callers can read
    // the new figures at once.
    click(*findByText(*byName("counterTabBar"), title));
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<PosCashCounterCommonState>(bloc().state()); }));
    settle();
  }
  Gtk::Widget& view(const char* name) { return *findByName(root(), name); }
  // Returns the texts in the order the widgets are found, so comparing with a vector checks the
  // number and order of the widgets along with their texts.
  std::vector<std::string> texts(Gtk::Widget& in, const char* name) {
    std::vector<std::string> out;
    for (Gtk::Widget* w : findAllByName(in, name)) out.push_back(textOf(*w));
    return out;
  }
  std::string value(Gtk::Widget& in, const std::string& row) {
    // A row's figure is the widget named "value " plus the row's title. The row must exist; to
    // test for a row that may be absent, look up "row " plus the title instead.
    return textOf(*findByName(in, "value " + row));
  }
  int controllerLines(int index) {
    int n = 0;
    // The comparison binds tighter than `+=`, so each matching line adds one. The count runs over
    // the whole log, which is why tests expect it to grow from 1 to 2 and not to start again.
    for (const auto& line : console.lines()) n += line == "here is the controller " + std::to_string(index);
    return n;
  }
  Gtk::TextView* remarkView() {
    // A dynamic_cast of null is null, so a missing field and a widget of another type both end in
    // nullptr.
    auto* field = dynamic_cast<AppTextField*>(findByName(root(), "customerRemark"));
    return field ? field->textView() : nullptr;
  }
};

TEST_F(CounterTest, WithoutACounterEveryFigureAndRowShowsZeroInTheStoreFormat) {
  open();
  EXPECT_EQ(textOf(*byName("appBarTitle")), "Cashier");
  EXPECT_TRUE(findByText(*byName("counterTabBar"), "Close Counter"));
  EXPECT_TRUE(findByText(*byName("counterTabBar"), "Today Cash"));
  EXPECT_TRUE(findByText(*byName("counterTabBar"), "Sale History"));
  // Comparing with three copies also checks that the tab has exactly three cards.
  EXPECT_EQ(texts(view("closeCounterView"), "cardValue"), std::vector<std::string>(3, kZero));
  for (const char* row : {"Paid", "Change", "Total", "Grand Total"}) {
    EXPECT_EQ(value(view("closeCounterView"), row), kZero) << row;
  }
  EXPECT_TRUE(findByText(view("closeCounterView"), "Payment Mode"));
  EXPECT_TRUE(findByText(view("closeCounterView"), "Customer Remark"));
  EXPECT_TRUE(findByText(view("closeCounterView"), "Enter your remark here....."));
  showTab("Today Cash");
  EXPECT_EQ(texts(view("todayCashView"), "cardValue"), std::vector<std::string>(3, kZero));
  EXPECT_TRUE(byName("todayEmptyPicture"));
  // Nothing was asked of the server.
  EXPECT_TRUE(requestsTo("create-drawer-perday").empty());
}

// Figures used throughout: order 7 costs 120 and is paid with 150 in cash, so 30 goes back; order
// 8 is 80 by card. Sales are 120 + 80 = 200, and the drawer should hold 500 + 120 = 620.
TEST_F(CounterTest, TheCloseSendsTheRemarkClearsTheFieldAndTheRecordComesLastInTheHistory) {
  openCounter("500");
  storeOrders(Json::array({counterOrder(7, formatTimestamp(""), "120", "150", "cash"),
                           counterOrder(8, formatTimestamp(""), "80", "80", "card")}));
  // A record already in the history is needed to show that the new one is added after it and does
  // not replace it.
  put(historyKey(), Json::array({drawerRecord("40", "120.0", "morning")}));
  open();
  // Every figure in the store's price format; "Paid" without the 30 handed back; the drawer
  // expects its opening amount and the cash kept, not the card payment.
  EXPECT_EQ(texts(view("closeCounterView"), "cardValue"),
            (std::vector<std::string>{money("500.00"), money("620.00"), money("120.00")}));
  // 150 + 80 were handed over, 230 in all, less the change of 30.
  EXPECT_EQ(value(view("closeCounterView"), "Paid"), money("200.00"));
  EXPECT_EQ(value(view("closeCounterView"), "Change"), money("30.00"));

  // The click gives the field the focus, without which the typed keys would not reach it.
  click(*remarkView());
  typeText("till short by 5 & ok");
  settle();
  ASSERT_EQ(remarkView()->get_buffer()->get_text(), "till short by 5 & ok");
  // Two presses before the loop runs again (a double click): one close.
  auto* button = dynamic_cast<Gtk::Button*>(byName("closeCounterButton"));
  // clicked() runs the handler directly, so the lines down to the second press see the page before
  // the store can have answered: the field is already empty, without focus, and closing() is
  // already true. That flag is what the second press meets.
  button->clicked();
  EXPECT_EQ(remarkView()->get_buffer()->get_text(), "");
  EXPECT_FALSE(remarkView()->has_focus());
  EXPECT_TRUE(screen().closing());
  button->clicked();
  EXPECT_TRUE(notices().empty());  // the notice waits for the answer
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Drawer Closed Successfully!!!"});
  // Both presses are over by now, so a second close would show up as a second request.
  ASSERT_EQ(requestsTo("create-drawer-perday").size(), 1u);
  Json body = Json::parse(requestsTo("create-drawer-perday")[0].body);
  // The drawer is one form-encoded text inside the JSON body. The remark's "&" has to arrive as
  // %26, or it would end the note and start another field; spaces become "+". The amounts go out
  // as plain numbers, without symbol or price format.
  EXPECT_EQ(body["drawer"],
            "drawer_note=till+short+by+5+%26+ok&opening_balance=500&today_sale=200.0&cash_sale=120.0"
            "&total_sale=200.0&card_sale=80.0&platform=vantle-app");
  EXPECT_FALSE(screen().closing());
  EXPECT_FALSE(screen().loading());

  showTab("Sale History");
  std::vector<Gtk::Widget*> cards = findAllByName(view("saleHistoryView"), "historyCard");
  // The seeded record and the one from this close.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(value(*cards[0], "Drawer Note"), "morning");
  EXPECT_EQ(value(*cards[1], "Drawer Note"), "till short by 5 & ok");
  EXPECT_EQ(value(*cards[1], "Total Sale"), money("200.00"));

  // Closed: "Close Counter" stays inactive, also on the next visit, until the next opening.
  screen().selectTab(0);
  settle();
  EXPECT_FALSE(button->is_sensitive());
  // clicked() emits the signal even on an insensitive button, so this checks that the page itself
  // refuses the close and does not lean on the greyed button.
  button->clicked();
  // Gives a wrongly started request the chance to go out before the count is taken.
  runPendingWork();
  EXPECT_EQ(requestsTo("create-drawer-perday").size(), 1u);
  // Kept to tell the two pages apart: the controller's state may already be the awaited one, so
  // the wait below also needs a new page on top.
  PosCounterScreen* first = &screen();
  spawn(navigator->push("/posCounterScreen"));
  ASSERT_TRUE(waitFor([&] {
    auto* page = dynamic_cast<PosCounterScreen*>(top());
    return page && page != first && std::holds_alternative<PosCashCounterCommonState>(bloc().state());
  }));
  settle();
  // Looked up inside the new page, because the first one was covered and not popped, and has a
  // button of the same name.
  EXPECT_FALSE(findByName(screen(), "closeCounterButton")->is_sensitive());
}

TEST_F(CounterTest, ARefusedCloseEndsTheLoaderQuietlyAndAllowsTheNextClose) {
  open();
  fake_store::ScriptedAnswer refusal;
  refusal.status = 400;
  refusal.body = R"({"message":"No drawer"})";
  // Meant for the next request only; the second close below gets the store's own answer.
  store->scriptNext("create-drawer-perday", refusal);
  click(*byName("closeCounterButton"));
  // The request count alone would already hold while the answer is under way, so the end of the
  // closing is awaited too.
  ASSERT_TRUE(waitFor([&] { return requestsTo("create-drawer-perday").size() == 1 && !screen().closing(); }));
  settle();
  EXPECT_FALSE(screen().loading());
  EXPECT_TRUE(notices().empty());
  EXPECT_FALSE(byName("unconfirmedClose")->get_visible());
  // A refused close must leave no record in the local history. It also counts as answered, so the
  // unconfirmed line stays hidden and the next press sends without a question.
  EXPECT_TRUE(await(QuarnManager::db().fetchClosedDrawerData()).empty());
  click(*byName("closeCounterButton"));
  ASSERT_TRUE(waitFor([&] { return requestsTo("create-drawer-perday").size() == 2 && !notices().empty(); }));
  // An empty remark sends an empty note.
  EXPECT_EQ(Json::parse(requestsTo("create-drawer-perday")[1].body)["drawer"].get<std::string>().rfind(
                "drawer_note=&opening_balance=0", 0),
            0u);
}

// The "Loading.." layer of a close covers the "Close Counter" tab, not the window: the other
// tabs stay at hand.
TEST_F(CounterTest, DuringACloseTheLoaderCoversOnlyTheCloseTab) {
  openCounter("500");
  open();
  fake_store::ScriptedAnswer held;
  held.accept = true;
  // The answer is held back until releaseHeld(), which keeps the page in the middle of a close for
  // as long as the checks need.
  held.hold = true;
  store->scriptNext("create-drawer-perday", held);
  click(*byName("closeCounterButton"));
  // Once the store holds the request, the close is surely under way and cannot finish by itself.
  ASSERT_TRUE(waitFor([&] { return store->heldCount() == 1; }));
  settle();
  EXPECT_TRUE(screen().loading());
  Gtk::Widget& layer = *byName("counterLoader");
  EXPECT_TRUE(layer.get_visible());
  EXPECT_TRUE(findByText(layer, "Loading.."));
  EXPECT_EQ(findByName(root(), "loader"), nullptr);  // no window-wide layer
  // The tab's content is inactive under the layer, so neither the remark nor the button can be
  // used meanwhile.
  EXPECT_FALSE(view("closeCounterView").is_sensitive());
  shoot("counter_closing_light");
  showTab("Today Cash");
  EXPECT_EQ(screen().selectedTab(), 1);
  // Released while another tab is showing: the close must finish and lift its layer even so.
  store->releaseHeld();
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  settle();
  EXPECT_FALSE(screen().loading());
  EXPECT_FALSE(layer.get_visible());
  EXPECT_TRUE(view("closeCounterView").is_sensitive());
  // The tab as a whole is active again, but its button is not, because the drawer is now closed.
  EXPECT_FALSE(byName("closeCounterButton")->is_sensitive());
}

// The store may have filed a close whose answer was lost: the page says so, and closing the
// same drawer again asks first.
TEST_F(CounterTest, AnUnconfirmedCloseIsShownAndClosingAgainAsksFirst) {
  openCounter("500");
  open();
  fake_store::ScriptedAnswer lost;
  // The store takes the request and then drops the connection, so the page cannot tell whether the
  // close was filed. This differs from the refusal above, where an answer did come.
  lost.accept = true;
  lost.fault = fake_store::ScriptedAnswer::Fault::dropConnection;
  store->scriptNext("create-drawer-perday", lost);
  click(*byName("closeCounterButton"));
  ASSERT_TRUE(waitFor([&] { return requestsTo("create-drawer-perday").size() == 1 && !screen().closing(); }));
  settle();
  Gtk::Widget& line = *byName("unconfirmedClose");
  EXPECT_TRUE(line.get_visible());
  EXPECT_EQ(textOf(line), "The store did not confirm this close. Check with the store before closing again.");
  shoot("counter_unconfirmed_close");

  // This press must open the dialog and send nothing; the count after "Cancel" is still 1.
  click(*byName("closeCounterButton"));
  ASSERT_TRUE(waitFor([&] { return findByName(root(), "closeAgainDialog") != nullptr; }));
  settle();
  shoot("counter_close_again_dialog");
  click(*findByText(*findByName(root(), "closeAgainDialog"), "Cancel"));
  ASSERT_TRUE(waitFor([&] { return findByName(root(), "closeAgainDialog") == nullptr; }));
  settle();
  EXPECT_EQ(requestsTo("create-drawer-perday").size(), 1u);

  // "Cancel" does not settle the matter, so the question comes again on the next press.
  click(*byName("closeCounterButton"));
  ASSERT_TRUE(waitFor([&] { return findByName(root(), "closeAgainDialog") != nullptr; }));
  settle();
  click(*findByText(*findByName(root(), "closeAgainDialog"), "OK"));
  ASSERT_TRUE(waitFor([&] { return requestsTo("create-drawer-perday").size() == 2 && !notices().empty(); }));
  settle();
  EXPECT_FALSE(line.get_visible());
  // Two requests went out but only the confirmed one left a record.
  EXPECT_EQ(await(QuarnManager::db().fetchClosedDrawerData()).size(), 1u);
}

TEST_F(CounterTest, EachSwitchRefetchesItsTabAndTakesTheFocusOffTheRemark) {
  open();
  click(*remarkView());
  settle();
  ASSERT_TRUE(remarkView()->has_focus());
  showTab("Today Cash");
  // The first visit is the first line for this tab: opening the page has not logged one.
  EXPECT_EQ(controllerLines(1), 1);
  EXPECT_FALSE(remarkView()->has_focus());
  EXPECT_TRUE(byName("todayEmptyPicture"));

  // New data is read on the next visit, not before.
  storeOrders(Json::array({counterOrder(7, formatTimestamp(""), "120", "150", "cash"),
                           counterOrder(8, formatTimestamp(""), "80", nullptr, "card"),
                           counterOrder(9, "Fri Dec 5, 2025", "10", "10", "cash")}));
  // Stored while "Today Cash" is showing, so the checks below prove that a later visit reads it.
  put(historyKey(), Json::array({drawerRecord("40", "1.0", "n")}));
  showTab("Close Counter");
  EXPECT_EQ(controllerLines(1) + controllerLines(2), 1);  // the close tab sends nothing
  showTab("Today Cash");
  EXPECT_EQ(controllerLines(1), 2);
  std::vector<Gtk::Widget*> rows = findAllByName(view("todayCashView"), "todayOrderItem");
  // Order 9 has an earlier date and is left out.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(texts(view("todayCashView"), "orderTitle"),
            (std::vector<std::string>{"#Order_pos7", "#Order_pos8"}));
  // What the drawer kept of each: 150 tendered less the 30 handed back.
  EXPECT_EQ(texts(view("todayCashView"), "orderTendered"),
            (std::vector<std::string>{money("120.00"), kZero}));
  // The shading alternates, starting with an unshaded row.
  EXPECT_FALSE(rows[0]->get_style_context()->has_class("shaded"));
  EXPECT_TRUE(rows[1]->get_style_context()->has_class("shaded"));
  EXPECT_FALSE(byName("todayEmptyPicture"));

  showTab("Sale History");
  EXPECT_EQ(controllerLines(2), 1);
  EXPECT_EQ(findAllByName(view("saleHistoryView"), "historyCard").size(), 1u);
  put(historyKey(), Json::array({drawerRecord("40", "1.0", "n"), drawerRecord("41", "2.0", "m")}));
  // A detour to another tab is needed, because the new record is read when the history tab is
  // switched to.
  showTab("Today Cash");
  showTab("Sale History");
  // The two switches to the history make two log lines, one fetch each.
  EXPECT_EQ(controllerLines(2), 2);
  EXPECT_EQ(findAllByName(view("saleHistoryView"), "historyCard").size(), 2u);
}

TEST_F(CounterTest, HistoryCardsShowTheSymbolBeforeEachFigureAndADrawerNoteOnlyWhenThereIsOne) {
  open();
  showTab("Sale History");
  EXPECT_TRUE(findByName(view("saleHistoryView"), "emptyWidgets"));
  // One record for each case of the note: a text, an empty text and no key at all. The second one
  // also has a null cash sale.
  put(historyKey(), Json::array({drawerRecord("1", "150.0", "short by 5"), drawerRecord("2", nullptr, ""),
                                 drawerRecord("3", "9.5", Json::value_t::discarded)}));
  showTab("Today Cash");
  showTab("Sale History");
  std::vector<Gtk::Widget*> cards = findAllByName(view("saleHistoryView"), "historyCard");
  ASSERT_EQ(cards.size(), 3u);
  // The stored "150.0" is brought to two decimals.
  EXPECT_EQ(value(*cards[0], "Cash Sale"), money("150.00"));
  EXPECT_EQ(value(*cards[0], "Other Payment"), money("80.00"));
  EXPECT_EQ(value(*cards[1], "Cash Sale"), money(""));  // a missing value leaves the symbol alone
  EXPECT_TRUE(findByText(*cards[0], "2025-12-06"));
  EXPECT_TRUE(findByName(*cards[0], "row Drawer Note"));
  // An empty note and a missing one look the same: no row.
  EXPECT_FALSE(findByName(*cards[1], "row Drawer Note"));
  EXPECT_FALSE(findByName(*cards[2], "row Drawer Note"));
}

TEST_F(CounterTest, ScreenshotsOfTheThreeTabsLightAndDark) {
  for (bool dark : {false, true}) {
    newRow();
    openCounter("500");
    storeOrders(Json::array({counterOrder(7, formatTimestamp(""), "120", "150", "cash"),
                             counterOrder(8, formatTimestamp(""), "80", "80", "card"),
                             counterOrder(9, formatTimestamp(""), "20", "20", "cash")}));
    put(historyKey(),
        Json::array({drawerRecord("40", "120.0", "short by 5"), drawerRecord("41", "80.0", "")}));
    // The theme is set before the page is opened, so all three pictures of a turn share it.
    setDark(dark);
    open();
    const std::string theme = dark ? "dark" : "light";
    shoot("counter_close_" + theme);
    showTab("Today Cash");
    shoot("counter_today_" + theme);
    showTab("Sale History");
    shoot("counter_history_" + theme);
  }
}

}  // namespace
