// The order list page with 1,000, 10,000 and 100,000 cached orders and 1,000 orders waiting
// offline, offline (so the page shows the cache): the time from the page's creation to its
// first page of rows drawn in the layout of the window's width, the opening's peak resident
// memory beside the cached text, and from one search keystroke to its result drawn. Runs
// under a display (xvfb-run). The last lines are "frame_ratio order_open_<size>", then
// "frame_ratio order_search <keystroke time at 10,000 / 16.7 ms>" (the goal: 1 or less), and
// "frame_ratio order_search_slowest", the slowest keystroke of all rounds at 10,000, the first
// search on each freshly opened page among them (the goal: 1 or less too).
//
// Keystrokes come at a fast cashier's pace, one every kTypingGap, so each finds the page idle
// as on the till. Keys sent back to back, each the moment the last result was drawn, measure
// GTK's frame pacing as much as the page: its next frame starts no sooner than one frame
// interval after the last one began. That figure is printed as order_search_burst_ms.
// ORDER_BENCH_EACH=1 prints each keystroke: filter and rows bound, the wait for the frame,
// layout, paint. A result drawn with rows missing from the view fails the run. BENCH_LOAD=1 runs
// it all under a load the bench makes itself, one spinning helper process per core.

#include <gtkmm.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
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
  auto* rows = dynamic_cast<Gtk::Container*>(test::findByName(page, "orderRows"));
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

struct SizeFigures {
  double open = 0;                // median first page, ms
  double keystroke = 0;           // median keystroke, ms
  double slowest = 0;             // slowest keystroke, ms
  double firstSearchSlowest = 0;  // slowest first search on a fresh page, ms
  double burst = 0;
  double peakOverText = 0;  // the opening's peak resident memory over the cached text
  int shortFrames = 0;
};

// Resets the process's peak resident size (VmHWM) to what it holds now.
void resetPeak() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (!refs) return;
  std::fputs("5", refs);
  std::fclose(refs);
}

SizeFigures runSize(ProviderScope& scope, int orderCount, int rounds, bool each) {
  std::size_t cachedText = 0;
  {
    Json orders = Json::array();
    for (int i = orderCount; i > 0; --i) orders.push_back(order(i));
    std::string text = toJsonText(orders);
    cachedText = text.size();
    orders = Json();
    test::await(
        QuarnManager::db().addBox(QuarnValue(std::move(text)), std::string(QuarnConstants::orderListKey)));
  }
  SizeFigures figures;
  std::vector<double> opens;
  std::vector<double> keystrokes;
  std::vector<double> firstSearches;
  std::vector<double> bursts;
  for (int round = 0; round < rounds; ++round) {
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

    // Memory freed before (the text's making, the last round) goes back first, or the opening
    // would reuse it unseen.
    malloc_trim(0);
    const std::uint64_t residentBefore = statusKb("VmRSS");
    resetPeak();
    Steady::time_point start = Steady::now();
    spawn(navigator.push("/orders"));
    // The first rows in the table layout that the window's 1000 pixels ask for.
    drawnAfter([&] {
      if (!page || page->shownOrders().size() != static_cast<std::size_t>(orderCount) || page->loading() ||
          page->builtRows() == 0)
        return false;
      Gtk::Widget* first = test::findByName(*page, "orderTile 0");
      return first && hasClass(*first, "order-table-row");
    });
    opens.push_back(ms(start, Steady::now()));
    if (round == 0)
      figures.peakOverText = static_cast<double>(statusKb("VmHWM") - residentBefore) * 1024.0 / cachedText;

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
      if (!viewFilled(*page, page->shownOrders().size())) ++figures.shortFrames;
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
  figures.open = median(opens);
  figures.keystroke = median(keystrokes);
  figures.burst = median(bursts);
  figures.slowest = *std::max_element(keystrokes.begin(), keystrokes.end());
  figures.firstSearchSlowest = *std::max_element(firstSearches.begin(), firstSearches.end());
  std::printf("orders %d: first page %.1f ms, peak memory %.2f x the cached text (%.1f MB)\n", orderCount,
              figures.open, figures.peakOverText, cachedText / 1048576.0);
  std::printf(
      "orders %d: keystroke %.1f ms, slowest %.1f (first search on a fresh page: slowest %.1f), burst %.1f\n",
      orderCount, figures.keystroke, figures.slowest, figures.firstSearchSlowest, figures.burst);
  if (figures.shortFrames > 0)
    std::printf("orders %d: %d results drawn with rows missing from the view\n", orderCount,
                figures.shortFrames);
  return figures;
}

}  // namespace

int main() {
  if (!test::initGtk()) {
    std::puts("order_list_bench: no display (run it under xvfb-run)");
    return 1;
  }
  std::optional<MachineLoad> load;
  if (long helpers = MachineLoad::askedHelpers()) {
    load.emplace(helpers);
    std::printf("under a load of %zu spinning helpers\n", load->helpers());
  }
  OfflineTill till;

  Json offline = Json::array();
  for (int i = 0; i < kOffline; ++i) offline.push_back(offlineOrder(i));
  test::await(QuarnManager::db().addBox(QuarnValue(toJsonText(offline)),
                                        std::string(QuarnConstants::offlineOrdersKey)));

  ProviderScope scope;
  scope.provide<PosOrderListBloc>(
      [] { return std::make_shared<PosOrderListBloc>(std::make_unique<PosOrderListRepoMain>()); });

  const bool each = std::getenv("ORDER_BENCH_EACH") != nullptr;
  const SizeFigures small = runSize(scope, 1000, 3, each);
  const SizeFigures usual = runSize(scope, kOrders, 3, each);
  const SizeFigures large = runSize(scope, 100000, 3, each);
  const int shortFrames = small.shortFrames + usual.shortFrames + large.shortFrames;

  std::printf("order_list_first_page_ms %.1f\n", usual.open);
  std::printf("order_search_burst_ms %.1f\n", usual.burst);
  std::printf("order_search_keystroke_ms %.1f\n", usual.keystroke);
  std::printf("order_search_slowest_ms %.1f (first search on a fresh page: slowest %.1f)\n", usual.slowest,
              usual.firstSearchSlowest);
  if (shortFrames > 0) {
    std::printf("order_search: %d results drawn with rows missing from the view\n", shortFrames);
    return 1;
  }
  std::printf("ratio_vs_budget order_open_100k_peak_memory %.2f\n", large.peakOverText / 3.0);
  std::printf("frame_ratio order_open_1k %.2f\n", small.open / kFrameMs);
  std::printf("frame_ratio order_open_10k %.2f\n", usual.open / kFrameMs);
  std::printf("frame_ratio order_open_100k %.2f\n", large.open / kFrameMs);
  std::printf("frame_ratio order_search %.2f\n", usual.keystroke / kFrameMs);
  std::printf("frame_ratio order_search_slowest %.2f\n", usual.slowest / kFrameMs);
  return 0;
}
