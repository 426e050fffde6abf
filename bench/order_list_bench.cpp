// The order list page with 10,000 cached orders and 1,000 orders waiting offline, offline (so
// the page shows the cache): the time from the page's creation to its first page of rows
// drawn in the layout of the window's width, and from one search keystroke to its result
// drawn. Runs under a display (xvfb-run). The last line is
// "frame_ratio order_search <keystroke time / 16.7 ms>" (the goal: 1 or less), after
// "frame_ratio order_search_slowest", the slowest keystroke of all rounds, the first search on
// each freshly opened page among them (the goal: 1 or less too).
//
// Keystrokes come at a fast cashier's pace, one every kTypingGap, so each finds the page idle
// as on the till. Keys sent back to back, each the moment the last result was drawn, measure
// GTK's frame pacing as much as the page: its next frame starts no sooner than one frame
// interval after the last one began. That figure is printed as order_search_burst_ms.
// ORDER_BENCH_EACH=1 prints each keystroke: filter and rows bound, the wait for the frame,
// layout, paint. A result drawn with rows missing from the view fails the run.

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "bench_support.h"
#include "page_bench_support.h"
#include "platform/json_text.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_host.h"
#include "quarn/quarn.h"
#include "screens/pos_order_list_screen/Bloc/pos_order_list_bloc.h"
#include "screens/pos_order_list_screen/views/pos_order_list_screen.h"
#include "support/test_env.h"
#include "support/ui_harness.h"

using namespace till;
using Json = nlohmann::ordered_json;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kOrders = 10000;
constexpr int kOffline = 1000;
constexpr int kTypingGapMs = 100;  // ten keys a second

Json order(int id) {
  return Json{
      {"order_id", id},
      {"id", id},
      {"currency", "USD"},
      {"products", Json::array({{{"product_name", "Beans"}, {"qty", 2}, {"product_total_price", "$12.50"}}})},
      {"billing", {{"fname", "Ana"}, {"lname", "Lee"}, {"city", "Town"}}},
      {"email", "ana@example.com"},
      {"order_date", "Dec 14, 2026"},
      {"order_status", id % 3 ? "completed" : "processing"},
      {"order_from", id % 2 ? "pos" : "zq"},
      {"order_number", std::to_string(id)},
      {"order_formatted_total", "$12.50"}};
}

Json offlineOrder(int n) {
  Json input{{"cardPay", "0.00"},
             {"cashPay", "25.00"},
             {"cart", R"([{"product_id":1,"name":"Item","price":"12.50","quantity":2}])"},
             {"currency_code", {{"symbol", "$"}, {"code", "USD"}}},
             {"order_note", ""},
             {"payment_mode", "cash"},
             {"payment_title", "Cash Payment"},
             {"sourceType", "LINUX"},
             {"customer_id", nullptr},
             {"tendered", "25.0"},
             {"discount", "{}"},
             {"user_id", 1}};
  return Json{{"offlineOrders", input},
              {"zephId", "zeph_" + std::to_string(1765000000000LL + n)},
              {"customersData", nullptr}};
}

bool hasClass(Gtk::Widget& widget, const char* name) { return widget.get_style_context()->has_class(name); }

// The rows shown reach the bottom of the list's view, or every order of the list is shown.
bool viewFilled(Gtk::Widget& page, std::size_t listed) {
  auto* scroller = test::findByName(page, "orderListScroll");
  auto* rows = dynamic_cast<Gtk::Box*>(test::findByName(page, "orderRows"));
  if (!scroller || !rows) return listed == 0;
  std::size_t shown = 0;
  int bottom = 0;
  for (Gtk::Widget* row : rows->get_children()) {
    if (!row->get_visible()) continue;
    ++shown;
    Gtk::Allocation a = row->get_allocation();
    bottom = std::max(bottom, a.get_y() + a.get_height());
  }
  return shown >= listed || bottom >= scroller->get_allocated_height();
}

// Timestamps of the window's frames: a frame's start, its layout and its paint.
struct FrameMarks {
  explicit FrameMarks(Gtk::Window& window) : clock(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))) {
    auto mark = +[](GdkFrameClock*, gpointer at) { *static_cast<Steady::time_point*>(at) = Steady::now(); };
    handlers[0] = g_signal_connect(clock, "before-paint", G_CALLBACK(mark), &start);
    handlers[1] = g_signal_connect(clock, "layout", G_CALLBACK(mark), &layout);
    handlers[2] = g_signal_connect(clock, "paint", G_CALLBACK(mark), &paint);
  }
  ~FrameMarks() {
    for (gulong h : handlers) g_signal_handler_disconnect(clock, h);
  }
  FrameMarks(const FrameMarks&) = delete;
  FrameMarks& operator=(const FrameMarks&) = delete;
  GdkFrameClock* clock;
  gulong handlers[3];
  Steady::time_point start, layout, paint;
};

}  // namespace

int main() {
  if (!test::initGtk()) {
    std::puts("order_list_bench: no display (run it under xvfb-run)");
    return 1;
  }
  OfflineTill till;

  Json orders = Json::array();
  for (int i = kOrders; i > 0; --i) orders.push_back(order(i));
  Json offline = Json::array();
  for (int i = 0; i < kOffline; ++i) offline.push_back(offlineOrder(i));
  test::await(
      QuarnManager::db().addBox(QuarnValue(toJsonText(orders)), std::string(QuarnConstants::orderListKey)));
  test::await(QuarnManager::db().addBox(QuarnValue(toJsonText(offline)),
                                        std::string(QuarnConstants::offlineOrdersKey)));

  ProviderScope scope;
  scope.provide<PosOrderListBloc>(
      [] { return std::make_shared<PosOrderListBloc>(std::make_unique<PosOrderListRepoMain>()); });

  std::vector<double> opens;
  std::vector<double> keystrokes;
  std::vector<double> firstSearches;
  std::vector<double> bursts;
  int shortFrames = 0;
  const bool each = std::getenv("ORDER_BENCH_EACH") != nullptr;
  for (int round = 0; round < 3; ++round) {
    PageWindow scene(1000, 800);
    test::TestWindow& window = scene.window;
    PosOrderListScreen* page = nullptr;
    int draws = 0;
    Navigator navigator(
        scene.host, scope,
        [&](const RouteSettings&) {
          return RoutePage{{}, [&](RouteContext& context) {
                             auto made = std::make_unique<PosOrderListScreen>(context);
                             page = made.get();
                             made->signal_draw().connect(
                                 [&](const Cairo::RefPtr<Cairo::Context>&) {
                                   ++draws;
                                   return false;
                                 },
                                 true);
                             return made;
                           }};
        },
        nullptr);
    window.showAndFocus();

    auto drawnAfter = [&](const std::function<bool()>& ready) {
      runUntil(ready);
      int seen = draws;
      page->queue_draw();
      runUntil([&] { return draws > seen; });
    };

    Steady::time_point start = Steady::now();
    spawn(navigator.push("/orders"));
    // The first rows in the table layout that the window's 1000 pixels ask for.
    drawnAfter([&] {
      if (!page || page->shownOrders().size() != static_cast<std::size_t>(kOrders) || page->loading() ||
          page->builtRows() == 0)
        return false;
      Gtk::Widget* first = test::findByName(*page, "orderTile 0");
      return first && hasClass(*first, "order-table-row");
    });
    opens.push_back(ms(start, Steady::now()));

    // Keystrokes as a cashier types an order number and takes it back. The page heard the
    // result before this listener does (it subscribed first).
    int results = 0;
    Subscription counted = scope.find<PosOrderListBloc>()->listen([&](const PosOrderListStates& state) {
      if (std::holds_alternative<PosOrderListSearchResultState>(state)) ++results;
    });
    FrameMarks frames(window.window());
    auto type = [&](const char* text, std::vector<double>& into, const char* kind) {
      int before = results;
      Steady::time_point typed = Steady::now();
      page->setSearchText(text);
      runUntil([&] { return results > before; });
      Steady::time_point applied = Steady::now();
      drawnAfter([] { return true; });
      Steady::time_point drawn = Steady::now();
      into.push_back(ms(typed, drawn));
      if (!viewFilled(*page, page->shownOrders().size())) ++shortFrames;
      if (each)
        std::printf(
            "%s \"%s\" %.1f ms: filter and rows %.1f, wait for the frame %.1f, layout %.1f, paint %.1f\n",
            kind, text, into.back(), ms(typed, applied), ms(applied, frames.start),
            ms(frames.layout, frames.paint), ms(frames.paint, drawn));
    };
    const char* texts[] = {"1", "12", "123", "12", "1", "", "9", "99", ""};
    for (const char* text : texts) {
      runFor(kTypingGapMs);
      type(text, keystrokes, "keystroke");
      if (text == texts[0]) firstSearches.push_back(keystrokes.back());
    }
    runFor(kTypingGapMs);
    for (const char* text : texts) type(text, bursts, "burst");
    navigator.pop();
    runUntil([&] { return g_main_context_pending(nullptr) == FALSE; });
  }

  double open = median(opens);
  double keystroke = median(keystrokes);
  std::printf("order_list_first_page_ms %.1f\n", open);
  std::printf("order_search_burst_ms %.1f\n", median(bursts));
  std::printf("order_search_keystroke_ms %.1f\n", keystroke);
  const double slowest = *std::max_element(keystrokes.begin(), keystrokes.end());
  std::printf("order_search_slowest_ms %.1f (first search on a fresh page: slowest %.1f)\n", slowest,
              *std::max_element(firstSearches.begin(), firstSearches.end()));
  if (shortFrames > 0) {
    std::printf("order_search: %d results drawn with rows missing from the view\n", shortFrames);
    return 1;
  }
  std::printf("frame_ratio order_search %.2f\n", keystroke / kFrameMs);
  std::printf("frame_ratio order_search_slowest %.2f\n", slowest / kFrameMs);
  return 0;
}
