// The cart page with 500 lines, in a real window (run it under Xvfb: xvfb-run -a
// build/bench/cart_page_bench), offline. It measures, each to the frame that shows the result:
//   - one "+" on a line, from the tap to the new subtotal drawn, less the page's fixed 300 ms
//     wait before it reloads the cart;
//   - a held cart of 500 lines restored, from the restore to the cart page with its lines drawn;
//   - the memory the page keeps per visit over 30 visits (open, three "+", leave), against a
//     budget of 1 MB a visit.
// The last lines are "frame_ratio cart_stepper_500 <time / 16.7 ms>",
// "frame_ratio held_cart_restore_500 <time / 16.7 ms>" and
// "ratio_vs_budget cart_page_growth_per_visit <MB kept per visit / 1 MB>".

#include <gtkmm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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
#include "screens/pos_cart_screen/pos_cart_screen.h"
#include "screens/pos_cart_screen/views/cart_item_view.h"
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_bloc.h"
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_repo.h"
#include "support/test_env.h"
#include "support/ui_harness.h"

using namespace till;
using Json = nlohmann::ordered_json;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kLines = 500;
constexpr int kVisits = 30;
constexpr double kVisitBudgetMb = 1.0;

Json cartLine(int i) {
  return Json{{"product_id", 1000 + i}, {"id", 1000 + i}, {"name", "Line " + std::to_string(i)},
              {"price", "2.50"},        {"quantity", 1},  {"type", "simple"},
              {"tax_label", "VAT"}};
}

std::vector<CartModel> heldLines() {
  std::vector<CartModel> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(CartModel::fromJson(cartLine(i)));
  return lines;
}

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void storeCart(int lines) {
  Json cart = Json::array();
  for (int i = 0; i < lines; ++i) cart.push_back(cartLine(i));
  test::await(
      QuarnManager::db().addBox(QuarnValue(toJsonText(cart)), std::string(QuarnConstants::cartBoxKey)));
  test::await(QuarnManager::db().addBox(QuarnValue(std::string("[]")),
                                        std::string(QuarnConstants::customProductsKey)));
}

std::string subtotalText(Gtk::Widget& page) {
  Gtk::Widget* row = test::findByName(page, "subtotalRow");
  Gtk::Widget* amount = row ? test::findByName(*row, "rowAmount") : nullptr;
  return amount ? test::textOf(*amount) : "";
}

}  // namespace

int main() {
  if (!test::initGtk()) {
    std::puts("cart_page_bench: no display (run it under xvfb-run)");
    return 1;
  }
  OfflineTill till;
  appStoragePref().setUserId("1");

  PageWindow scene(1000, 900);
  test::TestWindow& window = scene.window;
  ProviderScope scope;
  int draws = 0;
  window.window().signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        ++draws;
        return false;
      },
      true);
  Navigator navigator(
      scene.host, scope,
      [&](const RouteSettings& settings) {
        if (settings.name == "/posCartScreen") return posCartRoutePage(settings);
        return RoutePage{{}, [](RouteContext&) -> std::unique_ptr<Gtk::Widget> {
                           return std::make_unique<Gtk::Label>("base");
                         }};
      },
      nullptr);
  window.showAndFocus();
  spawn(navigator.push("/base"));
  runFor(100);

  auto cartPage = [&]() { return dynamic_cast<PosCartScreen*>(navigator.topWidget()); };
  auto drawnAfter = [&](const std::function<bool()>& ready) {
    runUntil(ready);
    int seen = draws;
    window.window().queue_draw();
    runUntil([&] { return draws > seen; });
    return Steady::now();
  };
  auto rowsShown = [&](std::size_t count) {
    PosCartScreen* page = cartPage();
    if (!page || !page->lines() || page->lines()->size() != count) return false;
    auto* rows = dynamic_cast<CartLinesView*>(test::findByName(*page, "cartItemView"));
    return rows && rows->rowCount() == count && rows->builtCount() > 0;
  };
  auto openCart = [&](std::size_t count) {
    spawn(navigator.push("/posCartScreen"));
    drawnAfter([&] { return rowsShown(count); });
  };
  auto linesView = [&]() {
    return dynamic_cast<CartLinesView*>(test::findByName(*cartPage(), "cartItemView"));
  };
  // Scrolls the line's row into view (untimed): only rows in view are built.
  auto scrollTo = [&](int line) {
    CartLinesView* view = linesView();
    view->get_vadjustment()->set_value(static_cast<double>(line) * view->rowPitch());
    runUntil([&] { return view->row(static_cast<std::size_t>(line)) != nullptr; });
    runFor(50);
  };
  auto plus = [&](int line) {
    Gtk::Widget* row = test::findByName(*cartPage(), "cartLine " + std::to_string(line));
    dynamic_cast<Gtk::Button*>(test::findByName(*row, "qtyPlus"))->clicked();
  };

  // One "+" on a 500-line cart, to the subtotal drawn (three times, the median).
  storeCart(kLines);
  openCart(kLines);
  runFor(300);
  std::vector<double> steps;
  for (int i = 0; i < 3; ++i) {
    scrollTo(10 + i);
    const std::string before = subtotalText(*cartPage());
    Steady::time_point tapped = Steady::now();
    plus(10 + i);
    Steady::time_point drawn = drawnAfter([&] { return subtotalText(*cartPage()) != before; });
    steps.push_back(ms(tapped, drawn) - static_cast<double>(kCartReloadDelay.count()));
    runFor(200);
  }
  std::sort(steps.begin(), steps.end());
  const double stepper = steps[steps.size() / 2];
  std::printf("cart_stepper_500_ms %.1f (less the %lld ms wait; slowest %.1f)\n", stepper,
              static_cast<long long>(kCartReloadDelay.count()), steps.back());
  navigator.pop();
  runFor(200);

  // A held cart of 500 lines restored onto an empty cart, to the cart page drawn.
  storeCart(0);
  HoldCartBloc held(std::make_shared<HoldCartRepoMain>());
  bool restored = false;
  Subscription states = held.listen([&](const HoldCartStates& state) {
    if (std::holds_alternative<HoldOrderAddedToCartState>(state)) {
      restored = true;
      spawn(navigator.push("/posCartScreen"));
    }
  });
  runFor(100);
  Steady::time_point asked = Steady::now();
  held.add(AddDataToCartEvent{heldLines(), 0, JsonValue(std::int64_t{7}), false});
  Steady::time_point shown = drawnAfter([&] { return restored && rowsShown(kLines); });
  const double restore = ms(asked, shown);
  std::printf("held_cart_restore_500_ms %.1f\n", restore);
  navigator.pop();
  runFor(200);

  // Thirty visits of a 20-line cart, three "+" each: what the process keeps per visit after
  // the first.
  storeCart(20);
  double firstVisit = 0;
  for (int visit = 0; visit < kVisits; ++visit) {
    openCart(20);
    for (int press = 0; press < 3; ++press) plus(3);
    runFor(static_cast<int>(kCartReloadDelay.count()) + 100);
    navigator.pop();
    runFor(100);
    if (visit == 0) firstVisit = residentMb();
  }
  const double perVisit = std::max(0.0, residentMb() - firstVisit) / (kVisits - 1);
  std::printf("cart_page_growth_per_visit_mb %.3f\n", perVisit);

  std::printf("frame_ratio cart_stepper_500 %.2f\n", stepper / kFrameMs);
  std::printf("frame_ratio held_cart_restore_500 %.2f\n", restore / kFrameMs);
  std::printf("ratio_vs_budget cart_page_growth_per_visit %.3f\n", perVisit / kVisitBudgetMb);
  return 0;
}
