// The order history as the cashier uses it: the list page (paging, the dashboard's first-page
// reloads, the offline tab, search, the 720 switch, the row texts) and both details pages
// (status change and its answers, the e-mail dialog, the texts, the print road).

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "AppConfiguration/app_providers.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/offline_order_queue.h"
#include "helper/app_buttons.h"
#include "helper/app_text_field.h"
#include "helper/extensions.h"
#include "platform/async/loop.h"
#include "screens/order_rounding_table.h"
#include "screens/pos_order_detail_screen/views/pos_offline_order_details_screen.h"
#include "screens/pos_order_detail_screen/views/pos_order_details_screen.h"
#include "screens/pos_order_detail_screen/widgets/order_detail_parts.h"
#include "screens/pos_order_list_screen/views/pos_order_list_screen.h"
#include "screens/pos_order_list_screen/widgets/order_list_tile.h"
#include "screens/pos_order_list_screen/widgets/order_row.h"
#include "screens_fixture.h"
#include "support/sale_inputs.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

const char* kListRoute = "/posHomeScreen";  // the list page alone, on a route of its own here

// The id doubles as the order number, so a row built from order(98) is titled "Order #98". Tests
// that need another status or channel overwrite those fields on the returned JSON before it is
// serialised.
Json order(std::int64_t id) {
  return Json{{"id", id},
              {"order_number", std::to_string(id)},
              {"order_status", "completed"},
              {"order_date", "Dec 14, 2026"},
              {"order_from", "pos"},
              {"order_formatted_total", "$10.00"},
              {"billing", {{"fname", "Ana"}, {"lname", "Lee"}}}};
}

// Sets the body only, so status and hold keep the defaults of ScriptedAnswer. A test that needs a
// failing or held answer goes through scriptPage instead.
fake_store::ScriptedAnswer answerWith(std::string body) {
  fake_store::ScriptedAnswer a;
  a.body = std::move(body);
  return a;
}

// Ids count down from first, newest order on top: pageText(100, 10) holds 100 to 91. A count of 0
// gives an empty JSON array, which is how a store without orders answers.
std::string pageText(std::int64_t first, int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back(order(first - i));
  return list.dump();
}

// A part a row draws (a row draws its texts and icons itself); an empty part when it has none
// of that name.
DrawnPart drawnPart(Gtk::Widget& row, const std::string& name) {
  // The row has to implement DrawnParts next to being a widget. If it does not, the failure is
  // recorded without ending the test, and the empty part returned makes the caller's own
  // comparison fail too instead of dereferencing null.
  auto* drawn = dynamic_cast<DrawnParts*>(&row);
  if (!drawn) {
    ADD_FAILURE() << row.get_name() << " draws no parts";
    return {};
  }
  for (DrawnPart& part : drawn->drawnParts())
    if (part.name == name) return part;
  // An absent part is no failure here: its empty name lets a test prove that a row does not draw
  // something, as the 719 pixel case does with the channel icon.
  return {};
}
std::string shownText(Gtk::Widget& row, const std::string& name) { return drawnPart(row, name).text; }

// Starts from the shared cash sale and clears how it was paid, so tests add their own cashPay,
// cardPay and tendered figures where these matter. The sale's total stays that of cashSale, which
// the tile test shows as $12.50.
CreateOrderInputModel saleInput(std::string note) {
  CreateOrderInputModel in = test::cashSale(std::move(note));
  in.paymentMode.reset();
  in.paymentTitle.reset();
  return in;
}

// Fixture for the list page. A test first scripts the get-orders answers, then calls openList,
// then drives the page through the scroll, search and tab helpers. An answer scripted after the
// action that asks for it comes too late.
class OrderHistoryTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    // A skip inside the base prepare only returns from that function, so without this check the
    // sign-in and the route setup would still run for a skipped test.
    if (IsSkipped()) return;
    signInDirectly();
    GlobalData::internetAvailable = true;
    // Replaces the page behind this route by the list alone, so the tests start on it directly and
    // the only widgets found by name belong to the list or to what it opens.
    overrideRoute(kListRoute,
                  RoutePage{{}, [](RouteContext& c) { return std::make_unique<PosOrderListScreen>(c); }});
    markerRoute("/posInvoiceScreen");
    markerRoute("/posOfflineInvoice");
  }
  // Queues one answer for the next get-orders request. With hold set the answer waits until
  // releaseHeld, which lets a test look at the page while the request is still under way.
  void scriptPage(std::int64_t first, int count, int status = 200, bool hold = false) {
    fake_store::ScriptedAnswer a;
    a.status = status;
    a.body = pageText(first, count);
    a.hold = hold;
    store->scriptNext("get-orders", a);
  }
  // Opens the list and returns once its first request has been sent and answered. The ASSERT
  // inside leaves this helper only, so a test goes on after a failure here and fails again at its
  // own checks.
  void openList(int width = 900, int height = 700) {
    start(kListRoute, {}, width, height);
    // The request count is part of the condition because loading() alone may be false before the
    // first request has started, which would end the wait on a list that is still empty.
    ASSERT_TRUE(
        waitFor([&] { return list() && !list()->loading() && requestsTo("get-orders").size() >= 1; }));
    settle();
  }
  // Gives null while the page is not on screen, so wait conditions test it before they call
  // anything on it.
  PosOrderListScreen* list() { return dynamic_cast<PosOrderListScreen*>(byName("posOrderListScreen")); }
  // The largest value an adjustment takes is its upper bound less one page. Settling afterwards
  // gives the page the chance to notice the end and ask for the next page.
  void toEnd() {
    auto adj = dynamic_cast<Gtk::ScrolledWindow*>(byName("orderListScroll"))->get_vadjustment();
    adj->set_value(adj->get_upper() - adj->get_page_size());
    settle();
  }
  void toTop() {
    dynamic_cast<Gtk::ScrolledWindow*>(byName("orderListScroll"))->get_vadjustment()->set_value(0);
    settle();
  }
  std::string title(int tab) {
    return textOf(*byName(tab == 0 ? "saleHistoryTitle" : "offlineHistoryTitle"));
  }
  // An order without an id is listed as 0, so it shows up in a comparison instead of being
  // dropped.
  std::vector<std::int64_t> ids() {
    std::vector<std::int64_t> out;
    for (const auto& o : list()->shownOrders()) out.push_back(o.id.value_or(0));
    return out;
  }
  // Does not wait for a condition as waitFor does: it appends a sale to the shared offline queue
  // and returns when the queue has stored it. The note tells the queued sales apart.
  OfflineOrderModel wait(const std::string& note) {
    return await(OfflineOrderQueue::shared().append(saleInput(note), std::nullopt));
  }
  // Counts the requests sent for one page number, read from the request body. A body without a
  // page field counts as -1 and so matches none of the pages the tests ask about.
  std::size_t pageRequests(std::int64_t page) {
    std::size_t n = 0;
    for (const auto& r : requestsTo("get-orders"))
      if (Json::parse(r.body).value("page", -1) == page) ++n;
    return n;
  }
};

TEST_F(OrderHistoryTest, PagesAppendOnceEachAndAFirstPageFromElsewhereListsNothingTwice) {
  scriptPage(100, 10);
  openList(900, 480);
  EXPECT_EQ(title(0), "Sale History (10)");
  // Each round scripts its page before scrolling to the end: 90 to 81 for page 1, then 80 to 71
  // for page 2. With the ten from openList that makes the 30 orders checked below.
  for (std::int64_t page = 1; page <= 2; ++page) {
    scriptPage(100 - 10 * page, 10);
    toEnd();
    ASSERT_TRUE(waitFor([&] { return list()->pageCounter() == page && !list()->loading(); }));
    settle();
  }
  ASSERT_EQ(list()->shownOrders().size(), 30u);
  // The dashboard's first-page reload, with one order changed and one new.
  Json first = Json::parse(pageText(100, 10));
  // Index 3 is order 97. It is changed before 101 is put in front, so in the answer it sits at
  // index 4 while the list still has it at index 3. Replacing by position instead of by id would
  // therefore be caught.
  first[3]["order_status"] = "cancelled";
  first.insert(first.begin(), order(101));
  store->scriptNext("get-orders", answerWith(first.dump()));
  // The event goes to the bloc itself, not through the list page, as a reload started by another
  // page would. The list has to take in a first page it did not ask for.
  appScope->find<PosOrderListBloc>()->add(FetchOrderListEvent{0});
  ASSERT_TRUE(waitFor([&] { return list()->shownOrders().size() == 31u && !list()->loading(); }));
  settle();
  std::vector<std::int64_t> shown = ids();
  EXPECT_EQ(std::set<std::int64_t>(shown.begin(), shown.end()).size(), shown.size());
  // An order not seen before goes to the end of the list even though the answer had it first, so
  // rows already on screen keep their places.
  EXPECT_EQ(shown.back(), 101);
  EXPECT_EQ(list()->shownOrders()[3].orderStatus, "cancelled");  // replaced in place
  // The reload of page 0 must not wind the counter back. Pages 1 and 2 are still listed, and a
  // counter of 0 would have the next scroll ask for page 1 again.
  EXPECT_EQ(list()->pageCounter(), 2);
  EXPECT_EQ(title(0), "Sale History (31)");
}

TEST_F(OrderHistoryTest, AFailedPageIsAskedAgainAndRepeatedEndsSendOneRequest) {
  scriptPage(100, 10);
  openList(900, 480);
  // The held answer carries status 500 together with a normal body of ten orders, so the size
  // check further down also proves that the body of a failed answer is not listed.
  scriptPage(90, 10, 500, true);
  toEnd();
  toTop();
  toEnd();
  // Page 1 is still unanswered after the end was reached twice, so one held request means that the
  // second arrival at the end sent nothing.
  ASSERT_TRUE(waitFor([&] { return store->heldCount() == 1; }));
  settle();
  EXPECT_EQ(pageRequests(1), 1u);
  store->releaseHeld();
  ASSERT_TRUE(waitFor([&] { return !list()->loading() && pageRequests(1) == 1; }));
  settle();
  // The counter moves only when a page has arrived. Staying at 0 after the failure is what makes
  // the next scroll to the end ask for page 1 once more instead of skipping to page 2.
  EXPECT_EQ(list()->pageCounter(), 0);
  EXPECT_EQ(list()->shownOrders().size(), 10u);
  scriptPage(90, 10);
  // The view already stands at the end, and an adjustment given the value it has sends no change
  // signal. Going to the top first makes the second arrival at the end a real one.
  toTop();
  toEnd();
  ASSERT_TRUE(waitFor([&] { return list()->pageCounter() == 1; }));
  // One request that failed and one that repeated it. The page is not asked a third time, and its
  // ten orders are added to the first ten.
  EXPECT_EQ(pageRequests(1), 2u);
  EXPECT_EQ(list()->shownOrders().size(), 20u);
}

TEST_F(OrderHistoryTest, TheOfflineTabFillsWithoutServerOrdersAndEmptiesAfterAResend) {
  // Both sales are queued before the page opens, so the tab has to read what the queue already
  // holds and not only hear of later additions.
  wait("one");
  wait("two");
  scriptPage(0, 0);
  openList();
  ASSERT_TRUE(waitFor([&] { return list()->offlineOrders().size() == 2u; }));
  settle();
  EXPECT_EQ(title(0), "Sale History (0)");
  EXPECT_EQ(title(1), "Offline History (2)");
  // The sale tab is the one open, so its empty notice shows although two offline orders are loaded
  // behind the other tab.
  EXPECT_TRUE(isShown(*byName("orderListEmpty")));
  click(*byName("orderTab 1"));
  // Tiles are numbered from 0, so the presence of tile 1 means that both queued sales have a row.
  ASSERT_TRUE(waitFor([&] { return byName("offlineOrderTile 1") && !list()->loading(); }));
  settle();
  EXPECT_EQ(shownText(*byName("offlineOrderTile 0"), "orderStatus"), "PENDING SYNC");
  // The resend runs on the queue, outside the page. The test asks for no reload afterwards: the
  // list has to follow the queue by itself and empty the tab.
  EXPECT_TRUE(await(OfflineOrderQueue::shared().resend(storeOrderSender())));
  ASSERT_TRUE(waitFor([&] { return list()->offlineOrders().empty() && !list()->loading(); }));
  settle();
  EXPECT_EQ(title(1), "Offline History (0)");
  EXPECT_TRUE(isShown(*byName("orderListEmpty")));
}

TEST_F(OrderHistoryTest, SearchFiltersTheLoadedOrdersAndATabChangeClearsIt) {
  // The numbers are chosen so that "12" stands at the start of 120, at the end of 112 and is the
  // whole of 12, while 99 and 7 do not contain it.
  Json orders = Json::array({order(120), order(112), order(99), order(12), order(7)});
  store->scriptNext("get-orders", answerWith(orders.dump()));
  openList();
  auto* field = dynamic_cast<AppTextField*>(byName("orderSearch"));
  field->setText("12");
  ASSERT_TRUE(waitFor([&] { return list()->searching(); }));
  settle();
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{120, 112, 12}));
  // The title counts the orders of the result, not the five that are loaded.
  EXPECT_EQ(title(0), "Sale History (3)");
  EXPECT_TRUE(isShown(*byName("orderSearchClear")));
  // Every icon button shown (the search's clear one too) says what it does.
  EXPECT_EQ(unnamedIconButtons(root()), std::vector<std::string>{});
  // The rows show the result in place; the rest hide, and come back with their orders.
  auto rowTitles = [&] {
    std::vector<std::string> out;
    // Five is the number of loaded orders. A row that is absent and one that is hidden are both
    // left out, so the result holds just what the cashier can see, from top to bottom.
    for (int i = 0; i < 5; ++i) {
      Gtk::Widget* row = byName("orderTile " + std::to_string(i));
      if (row && isShown(*row)) out.push_back(shownText(*row, "orderTitle"));
    }
    return out;
  };
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Order #120", "Order #112", "Order #12"}));
  click(*byName("orderSearchClear"));
  // No second answer was scripted, so the five orders come back from what the page had loaded
  // before the search.
  ASSERT_TRUE(waitFor([&] { return list()->shownOrders().size() == 5u; }));
  settle();
  EXPECT_EQ(rowTitles(),
            (std::vector<std::string>{"Order #120", "Order #112", "Order #99", "Order #12", "Order #7"}));
  field->setText("7");
  ASSERT_TRUE(waitFor([&] { return list()->shownOrders().size() == 1u; }));
  // The tab is changed while the search for 7 is still active, so both the text and the filter
  // have something to lose.
  click(*byName("orderTab 1"));
  settle();
  EXPECT_EQ(field->text(), "");
  EXPECT_FALSE(list()->searching());
  click(*byName("orderTab 0"));
  settle();
  EXPECT_EQ(list()->shownOrders().size(), 5u);
}

// At a thousand orders a search result is short or long by turns: the frame that first shows
// each one has every matching order that fits the view, whatever the result before it had.
TEST_F(OrderHistoryTest, EveryResultDrawnAtAThousandOrdersFillsTheView) {
  // One answer brings all thousand orders, 1000 down to 1, so the test needs no paging to reach
  // the size at which rows are made only for the view.
  store->scriptNext("get-orders", answerWith(pageText(1000, 1000)));
  openList();
  ASSERT_EQ(list()->shownOrders().size(), 1000u);
  auto* scroller = byName("orderListScroll");
  auto* rows = dynamic_cast<Gtk::Container*>(byName("orderRows"));
  ASSERT_TRUE(scroller && rows);
  int results = 0;
  int checked = 0;
  // Short frames are gathered with the text that was typed, and compared with an empty list at the
  // end, so a failure names each search that drew too few rows.
  std::vector<std::string> short_;
  std::string typed;
  // Counts the results as the bloc announces them. The draw handler compares this number with the
  // last one it checked to tell the first frame of a new result from a mere repaint.
  Subscription counted = appScope->find<PosOrderListBloc>()->listen([&](const PosOrderListStates& state) {
    if (std::holds_alternative<PosOrderListSearchResultState>(state)) ++results;
  });
  sigc::connection drawn = list()->signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        // A frame without a new result is passed over. Returning false lets the drawing go on to
        // any other handler.
        if (checked == results) return false;
        checked = results;
        std::size_t shown = 0;
        int bottom = 0;
        for (Gtk::Widget* row : rows->get_children()) {
          if (!row->get_visible()) continue;
          ++shown;
          bottom = std::max(bottom, row->get_allocation().get_y() + row->get_allocation().get_height());
        }
        // Few rows are fine when they are the whole result: "555" matches one order, so one row of
        // one passes. Only when orders are left over must the lowest visible row reach the bottom
        // of the scrolled area.
        if (shown < list()->shownOrders().size() && bottom < scroller->get_allocated_height())
          short_.push_back(typed + ": " + std::to_string(shown) + " rows of " +
                           std::to_string(list()->shownOrders().size()));
        return false;
      },
      true);
  auto* field = dynamic_cast<AppTextField*>(byName("orderSearch"));
  // Broad and narrow searches take turns, and the empty text brings back the whole list between
  // them. Going from one match to hundreds is where rows left hidden from the result before would
  // show as a gap.
  for (const char* text : {"1", "123", "12", "999", "99", "", "5", "55", "555", "5"}) {
    // Noted before the field changes, so a frame drawn for this search is reported under its own
    // text.
    typed = text;
    field->setText(text);
    const int before = results;
    // Waiting for the result alone is not enough. The next text may be typed only when a frame has
    // drawn and checked this result, otherwise that result would be replaced unseen.
    ASSERT_TRUE(waitFor([&] { return results > before && checked == results; })) << text;
    settle();
  }
  // The handler refers to local variables of this test, so it is taken off before they go out of
  // scope.
  drawn.disconnect();
  EXPECT_EQ(short_, std::vector<std::string>{});
}

// After a deep scroll a search shows its orders from the top in the rows that were there: the
// list holds about a view of rows wherever it was scrolled, and each shown row has the order of
// its place.
TEST_F(OrderHistoryTest, ASearchAfterADeepScrollShowsItsOrdersInTheRowsAlreadyMade) {
  store->scriptNext("get-orders", answerWith(pageText(1000, 1000)));
  openList(900, 600);
  ASSERT_EQ(list()->shownOrders().size(), 1000u);
  auto* rows = dynamic_cast<Gtk::Container*>(byName("orderRows"));
  auto adjustment = dynamic_cast<Gtk::ScrolledWindow*>(byName("orderListScroll"))->get_vadjustment();
  // Each row's order title by its place, for the rows shown in the view.
  auto shownTitles = [&] {
    // Keyed by place, so the first and last entries are the top and bottom rows in view, whatever
    // order the container keeps its children in.
    std::map<int, std::string> out;
    for (Gtk::Widget* row : rows->get_children()) {
      const std::string name = row->get_name();
      // The prefix "orderTile " is ten characters long, so substr(10) below leaves the place:
      // "orderTile 42" gives 42. Children with another name are passed over, as stoi would throw
      // on them.
      if (!isShown(*row) || name.rfind("orderTile ", 0) != 0) continue;
      out[std::stoi(name.substr(10))] = shownText(*row, "orderTitle");
    }
    return out;
  };
  // Collects the row widgets by address at each stop of the scroll. The last check of the test
  // looks the rows of the search up in this set to show that none was made anew.
  std::set<Gtk::Widget*> made;
  for (double to : {4000.0, 20000.0, adjustment->get_upper() - adjustment->get_page_size()}) {
    adjustment->set_value(to);
    settle();
    for (Gtk::Widget* row : rows->get_children()) made.insert(row);
  }
  std::map<int, std::string> deep = shownTitles();
  ASSERT_FALSE(deep.empty());
  // Places start at 0 and ids fall from 1000, so the last place, 999, holds order 1.
  EXPECT_EQ(deep.rbegin()->first, 999);
  EXPECT_EQ(deep.rbegin()->second, "Order #1");
  const std::size_t alive = rows->get_children().size();
  EXPECT_LT(alive, 40u) << "rows are kept for a view, not for every order scrolled past";

  dynamic_cast<AppTextField*>(byName("orderSearch"))->setText("3");
  ASSERT_TRUE(waitFor([&] { return list()->searching(); }));
  settle();
  // The view was at the very end of a thousand rows. It has to return to the top, or a much
  // shorter result would be shown from somewhere past its beginning.
  EXPECT_EQ(adjustment->get_value(), 0);
  const OrderSelection& result = list()->shownOrders();
  ASSERT_GT(result.size(), 100u);  // 3, 13, 23, 30..39, ...: many views
  std::map<int, std::string> found = shownTitles();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.begin()->first, 0);
  for (const auto& [place, title] : found) {
    // The place comes from the name of a widget that showed another order a moment ago. Checking
    // the range first keeps a row left over from the deep scroll from indexing past the result.
    ASSERT_LT(static_cast<std::size_t>(place), result.size());
    EXPECT_EQ(title, "Order #" + std::to_string(result[static_cast<std::size_t>(place)].id.value_or(0)))
        << place;
  }
  // Every row that shows the result was made before the search.
  for (Gtk::Widget* row : rows->get_children()) EXPECT_TRUE(made.count(row)) << row->get_name();
}

TEST_F(OrderHistoryTest, At720TheRowsBecomeATableUnderTheHeader) {
  // The two widths stand on either side of the switch. Each runs in a state started afresh by
  // newRow, which is why signing in and setting the connection are repeated here.
  for (int width : {719, 720}) {
    newRow();
    SCOPED_TRACE(width);
    signInDirectly();
    GlobalData::internetAvailable = true;
    Json orders = Json::array({order(3), order(2)});
    orders[0]["order_from"] = "ZQ";
    // The second order has no channel field at all, as opposed to an empty one, and must still be
    // shown as POS.
    orders[1].erase("order_from");
    store->scriptNext("get-orders", answerWith(orders.dump()));
    openList(width, 700);
    ASSERT_TRUE(waitFor([&] { return list()->wide() == (width >= 720) && byName("orderTile 1"); }));
    settle();
    Gtk::Widget* header = byName("orderListHeader");
    // The narrow form may leave the header out or only hide it, so a null pointer and a hidden
    // widget both count as not shown.
    EXPECT_EQ(header && isShown(*header), width >= 720);
    EXPECT_EQ(isShown(*byName("orderCountBadge")), width >= 720);
    Gtk::Widget* first = byName("orderTile 0");
    EXPECT_EQ(shownText(*first, "orderChannel"), "Corvane");
    EXPECT_EQ(shownText(*byName("orderTile 1"), "orderChannel"), "POS");
    if (width >= 720) {
      EXPECT_EQ(textOf(*byName("orderCountText")), "2 Orders");
      EXPECT_EQ(drawnPart(*first, "channelIcon").icon, "web-browser-symbolic");
      EXPECT_EQ(drawnPart(*byName("orderTile 1"), "channelIcon").icon, "computer-symbolic");
    } else {
      // An empty name means that the row draws no such part: in the narrow form the channel is
      // given as text only.
      EXPECT_EQ(drawnPart(*first, "channelIcon").name, "");
    }
    // Read as one, in the order it shows.
    EXPECT_EQ(first->get_accessible()->get_name(),
              "Order #3, Ana Lee, Dec 14, 2026, Corvane, $10.00, COMPLETED");
  }
}

// The header's titles stand where the rows' columns begin, at widths that divide unevenly too.
TEST_F(OrderHistoryTest, TheHeaderTitlesStandOverTheRowsColumns) {
  // 720 is the narrowest table. The two odd widths cannot be shared out evenly, so a header and a
  // row that rounded their columns differently would drift apart by a pixel or more.
  for (int width : {720, 1001, 1283}) {
    newRow();
    SCOPED_TRACE(width);
    signInDirectly();
    GlobalData::internetAvailable = true;
    store->scriptNext("get-orders", answerWith(Json::array({order(3)}).dump()));
    openList(width, 600);
    ASSERT_TRUE(
        waitFor([&] { return list()->wide() && byName("orderTile 0") && byName("orderListHeader"); }));
    settle();
    Gtk::Widget& row = *byName("orderTile 0");
    // Header titles are widgets and row parts are only areas drawn inside a row. Both are turned
    // into window coordinates, as positions inside two different parents cannot be compared.
    auto xInWindow = [&](Gtk::Widget& widget, int x) {
      int wx = 0, wy = 0;
      widget.translate_coordinates(window->window(), x, 0, wx, wy);
      return wx;
    };
    auto titleX = [&](const char* title) { return xInWindow(*byName(std::string("header ") + title), 0); };
    auto partX = [&](const char* part) { return xInWindow(row, drawnPart(row, part).area.get_x()); };
    EXPECT_EQ(titleX("ORDER & CUSTOMER"), partX("orderTitle"));
    // The date column begins with its clock icon, so the title has to line up with the icon and
    // not with the date text behind it.
    EXPECT_EQ(titleX("DATE & TIME"), partX("clockIcon"));
    EXPECT_EQ(titleX("TOTAL"), partX("orderTotal"));
    // The status is centred in its column as its title is.
    const DrawnPart status = drawnPart(row, "orderStatus");
    Gtk::Widget& statusTitle = *byName("header STATUS");
    // Centres may fall on half pixels when a width is odd, so one pixel of difference is allowed
    // here, while the left edges above have to match exactly.
    EXPECT_NEAR(xInWindow(statusTitle, 0) + statusTitle.get_allocated_width() / 2.0,
                xInWindow(row, status.area.get_x()) + status.area.get_width() / 2.0, 1.0);
  }
}

// The rows draw their parts in the styles of the moment: switched to the dark theme while open,
// the list shows what a list opened in the dark theme shows, in either form.
TEST_F(OrderHistoryTest, RowsSwitchedToTheDarkThemeLookAsRowsOpenedInIt) {
  auto rowsPicture = [&](int width, bool switchWhileOpen) {
    newRow();
    // The list that will be switched opens in the light theme and the one it is compared with
    // opens in the dark theme. Both are dark when the picture is taken.
    setDark(!switchWhileOpen);
    Json orders = Json::array({order(3), order(2), order(1)});
    // A status and a channel that differ from the other rows bring more than one style into the
    // picture, so a colour kept from the light theme has more places to show.
    orders[0]["order_status"] = "on-hold";
    orders[1]["order_from"] = "zq";
    store->scriptNext("get-orders", answerWith(orders.dump()));
    openList(width, 600);
    // EXPECT and not ASSERT, because the lambda returns a value and a fatal assertion can only be
    // used where the function returns void.
    EXPECT_TRUE(waitFor([&] { return byName("orderTile 2") != nullptr; }));
    if (switchWhileOpen) setDark(true);
    settle();
    Gtk::Widget& rows = *byName("orderRows");
    int x = 0, y = 0;
    rows.translate_coordinates(window->window(), 0, 0, x, y);
    auto picture = Gdk::Pixbuf::create(window->window().get_window(), x, y, rows.get_allocated_width(),
                                       rows.get_allocated_height());
    const guint8* pixels = picture->get_pixels();
    return std::vector<guint8>(pixels, pixels + picture->get_rowstride() * picture->get_height());
  };
  for (int width : {600, 1000}) {
    SCOPED_TRACE(width);
    const std::vector<guint8> switched = rowsPicture(width, true);
    const std::vector<guint8> opened = rowsPicture(width, false);
    // Two empty pictures would also be equal, so this makes sure that there was something to
    // compare.
    EXPECT_FALSE(switched.empty());
    // Compared inside EXPECT_TRUE so that a difference does not print two whole pictures byte by
    // byte.
    EXPECT_TRUE(switched == opened);
  }
  // The last picture was taken in the dark theme. This puts the light one back before the test
  // ends.
  setDark(false);
}

TEST_F(OrderHistoryTest, RowTextsForCustomersChannelsAndOfflineOrders) {
  struct NameRow {
    Json billing;
    Json email;
    std::string name;
  };
  // The cases go down the choices in turn: the billing name, then the e-mail, then the walk-in
  // text. A first name of one blank counts as no name, and a missing last name leaves no trailing
  // space.
  const NameRow names[] = {
      {{{"fname", "Ana"}, {"lname", "Lee"}}, "a@x.io", "Ana Lee"},
      {{{"fname", " "}, {"lname", ""}}, "a@x.io", "a@x.io"},
      {nullptr, "", "Walk-in Customer"},
      {{{"fname", "Bo"}}, nullptr, "Bo"},
  };
  for (const NameRow& row : names) {
    Json o{{"id", 1}, {"billing", row.billing}, {"email", row.email}};
    EXPECT_EQ(OrderListTile::customerDisplayName(OrdersData::fromJson(o)), row.name) << o.dump();
  }
  // The short code is recognised in either case, other channels are shown in capitals, and an
  // empty or null channel falls back to POS.
  const std::pair<Json, std::string> channels[] = {
      {"zq", "Corvane"}, {"ZQ", "Corvane"}, {"Corvane", "Corvane"}, {"pos", "POS"},
      {"web", "WEB"},    {"", "POS"},       {nullptr, "POS"},
  };
  for (const auto& [from, name] : channels) {
    EXPECT_EQ(OrderListTile::channelDisplayName(OrdersData::fromJson(Json{{"id", 1}, {"order_from", from}})),
              name)
        << from.dump();
  }
  OfflineOrderModel offline;
  // The digits after the underscore are the time of the sale in milliseconds since 1970. This
  // value is noon UTC on 5 March 2026, far enough from midnight that the local date is the same in
  // nearly every time zone.
  offline.zephId = "zeph_1772712000000";
  offline.offlineOrders = saleInput("");
  EXPECT_EQ(OfflineOrderTile::orderDate(offline), "Thu Mar 05, 2026");
  // The tile's total is what the sale cost, not the 20 handed over for it.
  offline.offlineOrders->cashPay = "20.00";
  offline.offlineOrders->tendered = "20.0";
  EXPECT_EQ(OfflineOrderTile::tenderedTotal(offline), "$12.50");
  EXPECT_EQ(OfflineOrderTile::sourceName(offline), "LINUX");
  EXPECT_EQ(OfflineOrderTile::customerDisplayName(offline), "Walk-in Customer");
  // Letters where the time should be give no date, so the tile falls back to a plain text instead
  // of a wrong day.
  offline.zephId = "zeph_abc";
  EXPECT_EQ(OfflineOrderTile::orderDate(offline), "Offline Order");
  // Twenty digits are more than a 64-bit integer holds, so the conversion itself fails. The tile
  // has to treat that like any other id without a date.
  offline.zephId = "zeph_99999999999999999999";
  EXPECT_EQ(OfflineOrderTile::orderDate(offline), "Offline Order");
  offline.offlineOrders->sourceType.reset();
  EXPECT_EQ(OfflineOrderTile::sourceName(offline), "Offline POS");
}

TEST_F(OrderHistoryTest, ClosingAServerOrdersDetailsReloadsTheCurrentPage) {
  scriptPage(100, 10);
  openList();
  // Tile 2 is the third row, order 98. The same order is looked for at the same place after the
  // reload.
  click(*byName("orderTile 2"));
  ASSERT_TRUE(waitFor([&] { return topName() == "/posOrderDetailsScreen"; }));
  settle();
  EXPECT_EQ(textOf(*byName("placedOn")), "Dec 14, 2026");
  // The count is taken while the details are open, so the wait below ends only on a request that
  // closing them has caused.
  std::size_t before = pageRequests(0);
  scriptPage(100, 10);
  navigator->pop();
  ASSERT_TRUE(waitFor([&] { return pageRequests(0) == before + 1 && !list()->loading(); }));
  settle();
  // The reloaded page takes the place of the ten orders already listed. Appending it would give
  // twenty.
  EXPECT_EQ(list()->shownOrders().size(), 10u);
  EXPECT_EQ(shownText(*byName("orderTile 2"), "orderTitle"), "Order #98");
}

// ---- The details pages.

class OrderDetailsTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    if (IsSkipped()) return;
    signInDirectly();
    GlobalData::internetAvailable = true;
    markerRoute("/posInvoiceScreen");
    markerRoute("/posOfflineInvoice");
    // The order of these entries is the order of the drop-down's rows: pending is 0, processing 1
    // and completed 2. The tests choose by these numbers, so a new status belongs at the end.
    TextMap statuses;
    statuses.set("wc-pending", "Pending payment");
    statuses.set("wc-processing", "Processing");
    statuses.set("wc-completed", "Completed");
    appStoragePref().setOrderStatuses(statuses);
  }
  // The base order of the details tests, changed per case. Its status has blanks around it and no
  // "wc-" prefix, the billing address has no last name, and the shipping name differs from it, so
  // the texts show which source each one was taken from.
  Json detailOrder() {
    return Json{
        {"id", 5},
        {"order_number", "5"},
        {"order_date", "Dec 14, 2026"},
        {"order_status", " processing "},
        {"email", "ana@x.io"},
        {"products", Json::array({{{"product_name", "Beans"}, {"qty", 2}, {"product_total_price", "$4.00"}},
                                  {{"product_name", "Rice"}, {"qty", 1}, {"product_total_price", "$3.00"}},
                                  {{"product_name", "Tea"}, {"qty", 1}, {"product_total_price", "$1.00"}}})},
        {"billing",
         {{"fname", "Ana"},
          {"phone", "555"},
          {"address1", "1 Main St"},
          {"address2", ""},
          {"city", "Town"},
          {"state", "ST"},
          {"country", "US"}}},
        {"shipping", {{"fname", "Shipfirst"}, {"lname", "Shiplast"}}}};
  }
  // The order is handed to the page as the route's argument, so no list has to be open and no
  // order has to be scripted.
  void openOrder(const Json& o) {
    start("/posOrderDetailsScreen", OrdersData::fromJson(o), 900, 900);
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; }));
    settle();
  }
  PosOrderDetailsScreen* page() {
    return dynamic_cast<PosOrderDetailsScreen*>(byName("posOrderDetailsScreen"));
  }
  // Casts and dereferences without a check, so it may be called only while the details page is
  // open and has its drop-down.
  Gtk::ComboBoxText& combo() {
    return dynamic_cast<AppDropDownField<std::string>*>(byName("orderStatusDropDown"))->combo();
  }
  // Chooses a status as the cashier does and answers the dialog (none: leaves it open).
  void choose(int index, const char* answer) {
    // Setting the active row sends the same change signal as a choice by hand, and that is what
    // opens the dialog. An index that is active already sends nothing, and the wait below would
    // then fail.
    combo().set_active(index);
    ASSERT_TRUE(waitFor([&] { return byName("orderStatusDialog") != nullptr; }));
    settle();
    // The answer is looked up inside the dialog, as "pairFirst" (cancel) and "pairSecond"
    // (confirm) are names of buttons that other dialogs use too.
    if (answer) click(*findByName(*byName("orderStatusDialog"), answer));
    settle();
  }
  // Waits for the text among the notices and gives false when it does not come, so the caller's
  // EXPECT_TRUE reports the line that missed it.
  bool noticeShown(const std::string& text) {
    return waitFor([&] {
      for (const auto& n : notices())
        if (n == text) return true;
      return false;
    });
  }
};

TEST_F(OrderDetailsTest, AConfirmedStatusChangeWarnsThenSucceedsAndShowsTheNewStatus) {
  openOrder(detailOrder());
  // The order says " processing " and the store's key is "wc-processing". The page has to trim the
  // blanks and allow for the prefix to find row 1.
  EXPECT_EQ(page()->rememberedKey(), "wc-processing");
  EXPECT_EQ(combo().get_active_row_number(), 1);
  store->scriptNext("update-order-status", answerWith(R"({"success":true})"));
  choose(2, "pairSecond");
  EXPECT_TRUE(noticeShown("#5 order status updating..."));
  EXPECT_TRUE(noticeShown("#5 order status updated successfully."));
  ASSERT_TRUE(waitFor([&] { return page()->rememberedKey() == "wc-completed"; }));
  EXPECT_EQ(combo().get_active_row_number(), 2);
  // The key with its prefix is sent, not the label the cashier reads, together with the id of the
  // signed-in user.
  EXPECT_EQ(Json::parse(requestsTo("update-order-status")[0].body),
            (Json{{"order_id", 5}, {"order_status", "wc-completed"}, {"logged_in_user_id", 1}}));
  // Choosing it again does nothing.
  combo().set_active(2);
  settle();
  EXPECT_EQ(byName("orderStatusDialog"), nullptr);
}

TEST_F(OrderDetailsTest, CancelSendsNothingAndARefusalPutsTheOldStatusBack) {
  openOrder(detailOrder());
  choose(0, "pairFirst");
  EXPECT_EQ(byName("orderStatusDialog"), nullptr);
  // The combo box already stood on the new choice while the dialog was open, so cancelling has to
  // move it back to row 1.
  EXPECT_EQ(combo().get_active_row_number(), 1);
  EXPECT_TRUE(requestsTo("update-order-status").empty());

  // Here success is the text "true" and not the boolean. The page takes that as a refusal: it
  // shows the failure notice and keeps both the old row and the old key.
  store->scriptNext("update-order-status", answerWith(R"({"success":"true"})"));
  choose(0, "pairSecond");
  EXPECT_TRUE(noticeShown("#5 order status update request failed!"));
  EXPECT_EQ(combo().get_active_row_number(), 1);
  EXPECT_EQ(page()->rememberedKey(), "wc-processing");
}

TEST_F(OrderDetailsTest, AStatusMatchingNoLabelSendsNothingAndTheDropDownReturns) {
  Json o = detailOrder();
  // None of the three stored statuses matches "failed", so the page has no key to remember, and
  // the combo box has no active row, which GTK reports as -1.
  o["order_status"] = "failed";
  openOrder(o);
  EXPECT_EQ(page()->rememberedKey(), "");
  EXPECT_EQ(combo().get_active_row_number(), -1);
  choose(2, "pairSecond");
  settle();
  // Even a confirmed choice is taken back here, as there is no known status to change from. No
  // request goes out, and the page must not be left in its loading state.
  EXPECT_EQ(combo().get_active_row_number(), -1);
  EXPECT_TRUE(requestsTo("update-order-status").empty());
  EXPECT_FALSE(page()->loading());
}

TEST_F(OrderDetailsTest, ShowsTheCountAddressAndTheEmailDialogsName) {
  openOrder(detailOrder());
  // Counts product lines, not pieces: the quantities 2, 1 and 1 add up to four, yet three items
  // are shown.
  EXPECT_EQ(textOf(*byName("itemCount")), "3 item(s) ordered");
  EXPECT_EQ(textOf(*byName("billingAddress")), "Ana, 1 Main St, Town, ST, US ");
  // The order has no note, so the heading is not made at all. The cases below add one and find its
  // text.
  EXPECT_EQ(byName("customerNotesHeading"), nullptr);
  click(*byName("sendOrderEmail"));
  ASSERT_TRUE(waitFor([&] { return byName("orderEmailDialog") != nullptr; }));
  settle();
  auto* name = dynamic_cast<Gtk::Label*>(byName("emailDialogName"));
  // The billing address has no last name, so the shipping one fills in for it, while the first
  // name stays the billing one. The names differ to make the mix visible.
  EXPECT_EQ(name->get_text(), "Customer Name : Ana Shiplast");
  click(*findByName(*byName("orderEmailDialog"), "pairSecond"));
  EXPECT_TRUE(noticeShown("Sending order email..."));
  EXPECT_TRUE(noticeShown("Email Send Successfully."));
  ASSERT_EQ(requestsTo("custom_emails").size(), 1u);

  struct Row {
    std::size_t products;
    const char* line;
    const char* address2;
    const char* address;
  };
  const Row rows[] = {
      {0, "0 item ordered", "Flat 2", "Ana <b>Lee</b>, 1 Main St,Flat 2, Town, ST, US "},
      {1, "1 item ordered", "", "Ana <b>Lee</b>, 1 Main St, Town, ST, US "},
  };
  for (const Row& row : rows) {
    newRow();
    signInDirectly();
    Json o = detailOrder();
    // Cuts the list from that index to its end, which leaves just as many products as the row asks
    // for: none, or only the first.
    o["products"].erase(o["products"].begin() + static_cast<long>(row.products), o["products"].end());
    o["billing"]["address2"] = row.address2;
    o["billing"]["lname"] = "<b>Lee</b>";
    o["pos_order_note"] = "ring twice";
    openOrder(o);
    EXPECT_EQ(textOf(*byName("itemCount")), row.line);
    EXPECT_EQ(textOf(*byName("billingAddress")), row.address);
    EXPECT_EQ(textOf(*byName("orderNote")), "ring twice");
    click(*byName("sendOrderEmail"));
    ASSERT_TRUE(waitFor([&] { return byName("emailDialogName") != nullptr; }));
    // A label's get_text leaves out tags that were read as markup. Finding them in the text proves
    // that the name was set as plain text.
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(byName("emailDialogName"))->get_text(),
              "Customer Name : Ana <b>Lee</b>");  // shown as text, not markup
  }
}

TEST(AddressLine, AnEmptyPartIsLeftOutWithItsSeparator) {
  struct Row {
    AddressLineParts parts;
    const char* line;
  };
  // The parts are first name, last name, two address lines, city, state and country. A part of
  // blanks counts as empty, and the closing blank is added only if something was written: "Ana",
  // "Flat 2" and "Town" give "Ana,Flat 2, Town " with no trace of the four empty parts.
  const Row rows[] = {
      {{}, ""},
      {{"", "", "", "", "", "", ""}, ""},
      {{" ", "", "", "", "", "", " "}, ""},
      {{"", "", "", "", "Town", "", ""}, "Town "},
      {{"", "Lee", "1 Main St", "", "", "", "US"}, "Lee, 1 Main St, US "},
      {{"Ana", "", "", "Flat 2", "Town", "", ""}, "Ana,Flat 2, Town "},
      {{"Ana", "Lee", "1 Main St", "Flat 2", "Town", "ST", "US"}, "Ana Lee, 1 Main St,Flat 2, Town, ST, US "},
  };
  for (const Row& row : rows) EXPECT_EQ(addressLine(row.parts), row.line);
}

TEST_F(OrderDetailsTest, PrintInvoiceFollowsThePrintFormatAndTheInvoiceOption) {
  // The format and the device support are both set before the page opens, and the button then
  // leads to the invoice page.
  appStoragePref().setPrintFormat("Sunmi Printer");
  appStoragePref().setSunmiSupported();
  openOrder(detailOrder());
  click(*byName("printInvoice"));
  ASSERT_TRUE(waitFor([&] { return topName() == "/posInvoiceScreen"; }));

  newRow();
  signInDirectly();
  // With the invoice option off the print button is not made at all, while the e-mail button
  // beside it stays.
  appStoragePref().setInvoiceOptionEnabled("disabled");
  openOrder(detailOrder());
  EXPECT_EQ(byName("printInvoice"), nullptr);
  EXPECT_NE(byName("sendOrderEmail"), nullptr);
}

// Cart and discount are taken as raw JSON text, the form in which the sale keeps them, so a test
// can also pass text of the wrong shape. The id carries a fixed time, which gives the page a known
// date.
OfflineOrderModel offlineOrder(const std::string& cart, const std::string& discount) {
  OfflineOrderModel o;
  o.zephId = "zeph_1772712000000";
  o.offlineOrders = saleInput("");
  o.offlineOrders->cart = cart;
  o.offlineOrders->discount = discount;
  CustomersData c;
  AddressModel billing;
  billing.firstName = "Ana";
  billing.lastName = "Lee";
  billing.address1 = "1 Main St";
  billing.city = "Town";
  billing.email = "ana@x.io";
  c.billing = billing;
  o.customersData = c;
  return o;
}

TEST_F(OrderDetailsTest, TheOfflineDetailsShowTheCartFiguresAndPrintAlways) {
  const std::string cart =
      R"([{"product_id":1,"name":"Beans","price":"10","quantity":2,"tax":1.5},{"product_id":2,"name":"Rice","price":"5","quantity":1,"tax":0.5}])";
  // Count and discount text are what the page has to show for the given cart and discount.
  struct Row {
    const char* what;
    std::string cart;
    std::string discount;
    const char* count;
    const char* discountText;  // nullptr: no row
  };
  // The second case swaps the shapes, an object for the cart and a list for the discount. The page
  // must then read as for an empty cart and not fail. The two filled carts count lines, so 2 is
  // shown for three pieces.
  const Row rows[] = {
      {"empty cart", "[]", "{}", "0 item ordered", nullptr},
      {"not a list", "{\"a\":1}", "[1]", "0 item ordered", nullptr},
      {"percent 10", cart, R"({"type":"Percent","amount":"10"})", "2 item(s) ordered", "- 10% "},
      // In the store's price format, as every other amount of the page.
      {"fixed 5.5", cart, R"({"type":"Fixed","amount":"5.5"})", "2 item(s) ordered", "- $5.50"},
  };
  std::string tax;
  for (const Row& row : rows) {
    newRow();
    SCOPED_TRACE(row.what);
    signInDirectly();
    // The option that takes the print button off a server order's page is off here too, yet each
    // case below still prints.
    appStoragePref().setInvoiceOptionEnabled("disabled");
    start("/posOfflineOrderDetailsScreen", offlineOrder(row.cart, row.discount), 900, 900);
    ASSERT_TRUE(waitFor([&] { return byName("posOfflineOrderDetailsScreen") != nullptr; }));
    settle();
    EXPECT_EQ(textOf(*byName("itemCount")), row.count);
    EXPECT_EQ(textOf(*byName("placedOn")), "Thu Mar 05, 2026");
    Gtk::Widget* discount = byName("priceRow Discount");
    EXPECT_EQ(discount != nullptr, row.discountText != nullptr);
    // Both are tested again because the EXPECT above does not stop the test, and a mismatch would
    // leave one of the two null.
    if (discount && row.discountText) {
      EXPECT_EQ(textOf(*findByName(*discount, "priceValue")), row.discountText);
    }
    EXPECT_EQ(textOf(*byName("billingAddress")), "Ana Lee, 1 Main St, Town ");
    // The subtotal is 2 x 10 + 1 x 5 = 25. The tax in the cart is per piece, so it comes to 2 x
    // 1.5 + 1 x 0.5 = 3.50.
    if (row.cart == cart) {
      EXPECT_EQ(textOf(*findByName(*byName("priceRow Subtotal"), "priceValue")), "$25.00");
      tax = textOf(*findByName(*byName("priceRow Tax"), "priceValue"));
      EXPECT_EQ(tax, "$3.50");
    }
    click(*byName("printInvoice"));
    ASSERT_TRUE(waitFor([&] { return topName() == "/posOfflineInvoice"; }));
  }
  // The sale in progress has a coupon: this order's tax stays.
  newRow();
  signInDirectly();
  // This coupon belongs to the sale in progress and lives in the global data. A page that worked
  // its tax out from there would show another figure than the 3.50 kept from the cases above.
  GlobalData::data().couponData() = Json{{"coupon", {{"type", "percent"}, {"price", "50"}}}};
  start("/posOfflineOrderDetailsScreen", offlineOrder(cart, "{}"), 900, 900);
  ASSERT_TRUE(waitFor([&] { return byName("priceRow Tax") != nullptr; }));
  EXPECT_EQ(textOf(*findByName(*byName("priceRow Tax"), "priceValue")), tax);
}

// The till's own amounts with machine digits (3 x 1.10, 0.5 kg at 10.10, 10.10 + 20.20) on the
// details page and the tile, in a "." store, a "," store and a store that writes the symbol after.
TEST_F(OrderDetailsTest, TheTillsOwnAmountsInEveryStoreFormat) {
  // The rows come to 3 x 1.10 = 3.30, 10.10 x 0.5 = 5.05 for the weighed line, and 2.00 for the
  // line without a quantity, 10.35 together. The last line is charged once although its quantity
  // is shown as 0.
  const std::string cart =
      R"([{"product_id":1,"name":"Tea","price":"1.10","quantity":3},)"
      R"({"product_id":2,"name":"Apples","price":"10.10","quantity":1,"boughtWeight":0.5},)"
      R"({"product_id":3,"name":"Loose","price":"2"}])";
  struct Store {
    CurrencyFormat format;
    std::string symbol;
    // The three rows, the subtotal (the sale's total), then Total, CASH, OTHER PAYMENT and
    // Change for 10.10 in cash and 20.20 otherwise.
    std::vector<std::string> amounts;
  };
  const Store stores[] = {
      {{"&#36;", "%s%v", "2", ",", "."},
       "$",
       {"$3.30", "$5.05", "$2.00", "$10.35", "$10.35", "$10.10", "$20.20", "$19.95"}},
      {{"&euro;", "%v&nbsp;%s", "2", ".", ","},
       "\u20AC",
       {"3,30 \u20AC", "5,05 \u20AC", "2,00 \u20AC", "10,35 \u20AC", "10,35 \u20AC", "10,10 \u20AC",
        "20,20 \u20AC", "19,95 \u20AC"}},
      {{"kr", "%v %s", "2", " ", ","},
       "kr",
       {"3,30 kr", "5,05 kr", "2,00 kr", "10,35 kr", "10,35 kr", "10,10 kr", "20,20 kr", "19,95 kr"}},
  };
  for (const Store& store : stores) {
    newRow();
    SCOPED_TRACE(store.symbol);
    signInDirectly();
    // Set before the page opens, so its texts are made in this format. The lambda refers to the
    // loop's store, so the source is cleared after the loop.
    setCurrencyFormatSource([&] { return store.format; });
    OfflineOrderModel order = offlineOrder(cart, "{}");
    order.offlineOrders->currencyCode = CurrencyCode{store.symbol, "X"};
    order.offlineOrders->cashPay = "10.1";
    order.offlineOrders->cardPay = "20.2";
    // This is what 10.1 + 20.2 gives in binary floating point. The page must still show a change
    // of 19.95, which is 30.30 less 10.35, with no stray digits.
    order.offlineOrders->tendered = "30.299999999999997";
    start("/posOfflineOrderDetailsScreen", order, 900, 900);
    ASSERT_TRUE(waitFor([&] { return byName("posOfflineOrderDetailsScreen") != nullptr; }));
    settle();
    for (int i = 0; i < 3; ++i) {
      Gtk::Widget* row = byName("orderItem " + std::to_string(i));
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(textOf(*findByName(*row, "itemAmount")), store.amounts[i]);
    }
    // A line without a quantity shows 0, as the invoice prints it.
    EXPECT_EQ(textOf(*findByName(*byName("orderItem 2"), "itemQty")), "Qty: 0");
    EXPECT_EQ(textOf(*findByName(*byName("priceRow Subtotal"), "priceValue")), store.amounts[3]);
    const char* rows[] = {"Total", "CASH", "OTHER PAYMENT", "Change"};
    // The first four amounts are the three rows and the subtotal, so these four labels start at
    // index 4, in the order of the table.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(textOf(*findByName(*byName(std::string("priceRow ") + rows[i]), "priceValue")),
                store.amounts[4 + i])
          << rows[i];
    // The tile in the list has to show the same total as the details page, in the same format.
    EXPECT_EQ(OfflineOrderTile::tenderedTotal(order), store.amounts[3]);
  }
  setCurrencyFormatSource({});
}

// The page's rows add up to the store's total in every store format: where the store rounded
// its total away from the rows, a "Rounding" row just above the total shows the gap.
TEST_F(OrderDetailsTest, ThePriceRowsAddUpToTheTotal) {
  for (const RoundingStore& store : roundingStores()) {
    for (int gap : kRoundingGaps) {
      newRow();
      SCOPED_TRACE(std::string(store.name) + " gap " + std::to_string(gap));
      signInDirectly();
      setCurrencyFormatSource([&] { return store.format(); });
      openOrder(roundingOrder(store, gap));
      auto* prices = dynamic_cast<Gtk::Box*>(byName("orderedItemPriceView"));
      ASSERT_NE(prices, nullptr);
      // The row names in the order they are shown, used to check what stands directly above the
      // total and not only that a row exists.
      std::vector<std::string> labels;
      for (Gtk::Widget* row : prices->get_children()) labels.push_back(row->get_name());
      auto shown = [&](const std::string& label) {
        return textOf(*findByName(*byName("priceRow " + label), "priceValue"));
      };
      // The amounts are read back from the shown texts in the store's own format, sign included,
      // so the discount is added and lowers the sum.
      double sum =
          store.read(shown("Subtotal")) + store.read(shown("Discount")) + store.read(shown("Tax (VAT)"));
      const std::optional<double> rounding = expectedRounding(store, gap);
      const auto total = std::find(labels.begin(), labels.end(), "priceRow Total");
      ASSERT_NE(total, labels.end());
      // Without a gap the tax row comes directly before the total, so a "Rounding" row of zero
      // would fail here as well.
      EXPECT_EQ(*(total - 1), rounding ? "priceRow Rounding" : "priceRow Tax (VAT)");
      if (rounding) {
        const std::string text = shown("Rounding");
        // The sign and a blank come before the amount in either direction, so a gap upwards is
        // marked with a plus and not left bare.
        EXPECT_EQ(text.substr(0, 2), *rounding < 0 ? "- " : "+ ") << text;
        EXPECT_NEAR(store.read(text), *rounding, 1e-9) << text;
        sum += store.read(text);
      }
      EXPECT_NEAR(sum, store.read(shown("Total")), 1e-9);
    }
  }
  setCurrencyFormatSource({});
}

// A sale kept offline: its rows add up to the total charged, with the same "Rounding" row the
// receipt prints.
TEST_F(OrderDetailsTest, TheOfflinePriceRowsAddUpToTheTotal) {
  const RoundingStore store = roundingStores().front();
  for (const OfflineRoundingCase& sale : offlineRoundingCases()) {
    newRow();
    SCOPED_TRACE(sale.what);
    signInDirectly();
    setCurrencyFormatSource([&] { return store.format(); });
    OfflineOrderModel order = offlineOrder(sale.cart.dump(), sale.discount);
    order.offlineOrders->currencyCode = CurrencyCode{"$", "USD"};
    start("/posOfflineOrderDetailsScreen", order, 900, 900);
    ASSERT_TRUE(waitFor([&] { return byName("posOfflineOrderDetailsScreen") != nullptr; }));
    settle();
    auto shown = [&](const std::string& label) {
      // A row that is not there reads as empty text. That is what the check below expects for a
      // sale whose rows already meet the total.
      Gtk::Widget* row = byName("priceRow " + label);
      return row ? textOf(*findByName(*row, "priceValue")) : std::string();
    };
    EXPECT_EQ(shown("Rounding"), sale.rounding ? "+ $0.01" : "");
    // A percent discount shows its rate, such as "- 10% ", and not an amount of money, so these
    // rows cannot be added up from their texts. The rounding row has been checked by then.
    if (sale.discount.find("Percent") != std::string::npos) continue;
    const double sum = store.read(shown("Subtotal")) + store.read(shown("Tax")) +
                       store.read(shown("Discount")) + store.read(shown("Rounding"));
    EXPECT_NEAR(sum, store.read(shown("Total")), 1e-9);
  }
  // Clears the source, which refers to the local store above, before that store goes out of scope.
  setCurrencyFormatSource({});
}

}  // namespace
