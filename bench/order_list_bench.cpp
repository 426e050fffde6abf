// The order list page with 10,000 cached orders and 1,000 orders waiting offline, offline (so
// the page shows the cache): the time from the page's creation to its first page of rows
// drawn, and from one search keystroke to its result drawn. Runs under a display (xvfb-run).
// The last line is "frame_ratio order_search <keystroke time / 16.7 ms>" (the goal: 1 or less).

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
constexpr double kFrameMs = 16.7;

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

void runUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

double ms(Steady::time_point from, Steady::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  if (!test::initGtk()) {
    std::puts("order_list_bench: no display (run it under xvfb-run)");
    return 1;
  }
  test::DocumentsSandbox sandbox;
  test::await(appStoragePref().init());
  test::await(Quarn().initVantle());
  setAppBox(test::await(Quarn().openBox("MyBox")));
  GlobalData::internetAvailable = false;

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
  for (int round = 0; round < 3; ++round) {
    test::TestWindow window(1000, 800);
    Gtk::Box root;
    window.window().add(root);
    OverlayHost host(root);
    host.overlay().set_hexpand(true);
    host.overlay().set_vexpand(true);
    PosOrderListScreen* page = nullptr;
    int draws = 0;
    Navigator navigator(
        host, scope,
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
    drawnAfter([&] {
      return page && page->shownOrders().size() == static_cast<std::size_t>(kOrders) && !page->loading() &&
             page->builtRows() > 0;
    });
    opens.push_back(ms(start, Steady::now()));

    // Keystrokes as a cashier types an order number and takes it back. The page heard the
    // result before this listener does (it subscribed first).
    int results = 0;
    Subscription counted = scope.find<PosOrderListBloc>()->listen([&](const PosOrderListStates& state) {
      if (std::holds_alternative<PosOrderListSearchResultState>(state)) ++results;
    });
    for (const char* text : {"1", "12", "123", "12", "1", "", "9", "99", ""}) {
      int before = results;
      Steady::time_point typed = Steady::now();
      page->setSearchText(text);
      drawnAfter([&] { return results > before; });
      keystrokes.push_back(ms(typed, Steady::now()));
      if (std::getenv("ORDER_BENCH_EACH")) std::printf("keystroke \"%s\" %.1f ms\n", text, keystrokes.back());
    }
    navigator.pop();
    runUntil([&] { return g_main_context_pending(nullptr) == FALSE; });
  }

  double open = median(opens);
  double keystroke = median(keystrokes);
  std::printf("order_list_first_page_ms %.1f\n", open);
  std::printf("order_search_keystroke_ms %.1f\n", keystroke);
  std::printf("frame_ratio order_search %.2f\n", keystroke / kFrameMs);
  return 0;
}
