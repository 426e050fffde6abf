// The "New Sale" page over the generator's 50,000 products in the box, in a real window (run
// it under Xvfb: xvfb-run -a build/bench/selling_page_bench). It measures, each to the frame
// that shows the result:
//   - opening the selling tab to the first page drawn (the run's first opening, then warm),
//     from the catalogue the start-up decoded;
//   - a search keystroke over the whole catalogue, to the visible matches drawn (the median of
//     five that each change the whole list, and the slowest of them);
//   - after a deep scroll (1,500 products gone by, as a cashier drags down), a narrowing
//     search keystroke, and a switch from the grid to the list (the window made narrow);
//   - one add to a cart of 200 lines, to the bar redrawn;
//   - one bar-code look-up.
//   - the first opening again over 250,000 products, and the memory a page holds after it
//     decoded the stored catalogue beside the catalogue's text (budget: twice the text).
// BENCH_LOAD=1 runs the two figures after a deep scroll under a load the bench makes itself,
// one spinning helper process per core (a load of 8 on eight cores); off by default.
// Each prints its time; the last lines are "frame_ratio <workload> <time / 16.7 ms>", then
// "ratio_vs_budget catalogue_page_memory <held / twice the text>".
// The page reads the stored copy (offline), so no server is involved.

#include <glib.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "AppConfiguration/app_providers.h"
#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "bench_support.h"
#include "fake_store.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_host.h"
#include "quarn/quarn.h"
#include "screens/pos_home_screen/views/home_page_view.h"
#include "screens/pos_home_screen/views/pos_home_screen_view.h"
#include "selling_page_scene.h"

using namespace till;
using WallClock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kProducts = 50000;
constexpr int kManyProducts = 250000;
constexpr int kCartLines = 200;

// Runs the loop until the predicate holds and a frame has been drawn with it holding; gives the
// time that frame was drawn. The frame is the one the change itself asked for (only what changed
// is drawn again), or the very frame that made the change (a change of form made in a frame's
// layout is drawn by that frame); a change that asked for none gets the whole window drawn after
// half a second, and that wait counts. `whole` draws the whole window at once. What the loop
// still has pending afterwards (cards below the visible part, built in idle turns) is run before
// it returns but is not part of the result's time.
WallClock::time_point untilDrawn(Gtk::Window& window, const std::function<bool()>& done, bool whole = false) {
  bool drawn = false;
  WallClock::time_point drawnAt;
  sigc::connection c = window.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        if (!drawn && done()) {
          drawn = true;
          drawnAt = WallClock::now();
        }
        return false;
      },
      true);
  while (!drawn && !done()) g_main_context_iteration(nullptr, TRUE);
  if (whole) window.queue_draw();
  const auto giveUp = WallClock::now() + std::chrono::milliseconds(500);
  while (!drawn) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
    if (!whole && WallClock::now() > giveUp) {
      std::fprintf(stderr, "no frame was asked for: the whole window is drawn\n");
      window.queue_draw();
      whole = true;
    }
  }
  c.disconnect();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return drawnAt;
}

// Lets the window settle for a while with nothing to do, as a screen is before the cashier acts:
// the measure then starts with no frame under way or just drawn.
void settle() {
  auto until = WallClock::now() + std::chrono::milliseconds(60);
  while (WallClock::now() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

double msSince(WallClock::time_point start) { return ms(start, WallClock::now()); }

using Scene = SellingPageScene;

}  // namespace

int main() {
  auto app = Gtk::Application::create("org.corvane.bench.selling", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  std::string root = (std::filesystem::temp_directory_path() / "sellingbench-XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;
  sandboxDocuments(root);
  finish(appStoragePref().init());
  appStoragePref().setUserId("1");
  GlobalData::internetAvailable = false;

  QuarnImpl engine;
  engine.init(root);
  std::shared_ptr<BoxImpl> box = finish(engine.openBox("MyBox"));
  setAppBox(box);
  Json catalogue = fake_store::FakeStore::generatedCatalogue(kProducts);
  const std::string productsKey = QuarnConstants::keys().getHomeProductsKey("1");
  std::string stored = toJsonText(catalogue["products"]);
  const std::size_t catalogueText = stored.size();
  Json cart = Json::array();
  for (int i = 0; i < kCartLines; ++i) {
    Json line = catalogue["products"][static_cast<std::size_t>(i * 7 + 1)];
    line["name"] = line["title"];
    line["quantity"] = 1;
    cart.push_back(line);
  }
  finish(box->put(QuarnKey(std::string(QuarnConstants::cartBoxKey)), QuarnValue(toJsonText(cart))));

  std::vector<std::pair<std::string, double>> results;
  {
    // What the process sets up once for its first page (styles, fonts, the page's classes) is
    // done here over an empty catalogue, as the dashboard does before the selling page opens:
    // the openings below count the catalogue's own work and memory.
    finish(box->put(QuarnKey(productsKey), QuarnValue(std::string("[]"))));
    Scene scene;
    spawn(scene.navigator->push("bench"));
    untilDrawn(scene.window, [&] { return scene.page() && scene.page()->products(); });
  }
  finish(box->put(QuarnKey(productsKey), QuarnValue(std::move(stored))));
  // Gives the heap the opened page holds (its decoded catalogue, its cards) while it is shown.
  // The catalogue is decoded as the start-up decodes it (on a worker, while the splash shows),
  // and the page opens from that copy; the memory held counts the decoded copy.
  auto openPage = [&](const char* name) {
    const std::uint64_t heapBefore = heapInUse();
    const auto decoding = WallClock::now();
    finish(QuarnManager::db().getHomeCatalogue());
    // The start-up's decode, which the 3 s splash covers.
    std::printf("%s_startup_decode_ms %.1f\n", name, msSince(decoding));
    Scene scene;
    settle();
    auto start = WallClock::now();
    spawn(scene.navigator->push("bench"));
    WallClock::time_point drawn = untilDrawn(scene.window, [&] {
      PosHomeScreenView* page = scene.page();
      return page && page->products() && page->productsView().builtCount() > 0;
    });
    double millis = ms(start, drawn);
    std::printf("%s_ms %.1f\n", name, millis);
    results.emplace_back(name, millis);
    return static_cast<double>(heapInUse() - heapBefore);
  };
  const double pageHeld = openPage("open_first");
  std::printf("catalogue_page_memory %.1f MB held for %.1f MB of stored text (%.0f bytes a product)\n",
              pageHeld / 1048576.0, catalogueText / 1048576.0, pageHeld / kProducts);
  openPage("open_warm");

  Scene scene;
  spawn(scene.navigator->push("bench"));
  untilDrawn(scene.window, [&] { return scene.page() && scene.page()->products(); });
  PosHomeScreenView& page = *scene.page();
  HomeScreenBloc& bloc = scene.scope.read<HomeScreenBloc>();
  // The cart's lines are in; the bar shows.
  bloc.add(FetchCartDataEvent{});
  untilDrawn(scene.window, [&] { return page.cartLines() && page.cartLines()->size() == kCartLines; });

  {
    // What one whole frame of this window costs with nothing changed, for comparison.
    settle();
    auto start = WallClock::now();
    WallClock::time_point drawn = untilDrawn(
        scene.window, [] { return true; }, true);
    std::printf("frame_only_ms %.1f\n", ms(start, drawn));
  }
  {
    // Five keystrokes that each change the whole list of matches (the last letter of a word),
    // each to its matches drawn; the result is the median, the slowest printed beside it.
    std::vector<double> keystrokes;
    for (const std::string typed : {"blue", "tea", "bread", "soap", "fresh"}) {
      ProductList shownBefore = *page.products();
      settle();
      auto start = WallClock::now();
      bloc.add(SearchProductsEvent{typed, false});
      // The page has the matches (the controller's state alone is not yet on the page).
      WallClock::time_point drawn = untilDrawn(scene.window, [&] {
        return !page.products()->sameAs(shownBefore) && page.productsView().builtCount() > 0;
      });
      keystrokes.push_back(ms(start, drawn));
      std::printf("search_keystroke_ms \"%s\" %.1f (%zu matches)\n", typed.c_str(), keystrokes.back(),
                  page.products()->size());
    }
    std::vector<double> sorted = keystrokes;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::printf("search_keystroke_ms %.1f (median of %zu; slowest %.1f)\n", median, sorted.size(),
                sorted.back());
    results.emplace_back("search_keystroke", median);
    results.emplace_back("search_keystroke_slowest", sorted.back());
  }
  // The whole catalogue again, scrolled down half a page at a time until 1,500 products went
  // by, each step drawn.
  auto deepScroll = [&] {
    bloc.add(SearchProductsEvent{"", false});
    untilDrawn(scene.window, [&] { return page.products()->size() == static_cast<std::size_t>(kProducts); });
    HomePageView& view = page.productsView();
    auto adj = view.scroller().get_vadjustment();
    const double target = 1500.0 / view.columns() * view.rowPitch();
    while (adj->get_value() < target && adj->get_value() + adj->get_page_size() < adj->get_upper()) {
      adj->set_value(adj->get_value() + adj->get_page_size() / 2);
      untilDrawn(scene.window, [] { return true; });
    }
    std::printf("deep_scroll: %zu cards alive at product %zu\n", view.cardsAlive(), view.firstShown());
    settle();
  };
  std::optional<MachineLoad> load;
  if (long helpers = MachineLoad::askedHelpers()) {
    load.emplace(helpers);
    std::printf("deep_scroll: under a load of %zu helper processes\n", load->helpers());
  }
  {
    deepScroll();
    ProductList shownBefore = *page.products();
    auto start = WallClock::now();
    bloc.add(SearchProductsEvent{"blue", false});
    WallClock::time_point drawn = untilDrawn(scene.window, [&] {
      return !page.products()->sameAs(shownBefore) && page.productsView().builtCount() > 0;
    });
    double millis = ms(start, drawn);
    std::printf("search_after_deep_scroll_ms %.1f (%zu matches)\n", millis, page.products()->size());
    results.emplace_back("search_after_deep_scroll", millis);
  }
  {
    deepScroll();
    auto start = WallClock::now();
    scene.window.resize(500, 800);
    WallClock::time_point drawn = untilDrawn(scene.window, [&] {
      return !page.productsView().gridShown() && page.productsView().builtCount() > 0;
    });
    double millis = ms(start, drawn);
    std::printf("switch_after_deep_scroll_ms %.1f (%zu cards alive)\n", millis,
                page.productsView().cardsAlive());
    results.emplace_back("switch_after_deep_scroll", millis);
    load.reset();
    scene.window.resize(1100, 800);
    untilDrawn(scene.window, [&] { return page.productsView().gridShown(); });
  }
  {
    HomeData product = (*page.products())[0];
    product.quantity = 3;
    settle();
    auto start = WallClock::now();
    bloc.add(AddProductToCartEvent{product, std::nullopt});
    std::size_t before = page.cartLines()->size();
    WallClock::time_point drawn =
        untilDrawn(scene.window, [&] { return page.cartLines()->size() != before; });
    double millis = ms(start, drawn);
    std::printf("add_to_cart_ms %.1f (%zu lines)\n", millis, page.cartLines()->size());
    results.emplace_back("add_to_cart", millis);
  }
  {
    auto start = WallClock::now();
    auto found = finish(bloc.findProductByCode("xxxCOF-59999", CodeMode::searchBySku));
    double millis = msSince(start);
    std::printf("bar_code_ms %.2f (%s)\n", millis, found ? "found" : "not found");
    results.emplace_back("bar_code", millis);
  }
  {
    // A catalogue five times larger, stored over the first: its first opening.
    catalogue = fake_store::FakeStore::generatedCatalogue(kManyProducts);
    const std::string text = toJsonText(catalogue["products"]);
    catalogue = Json();
    finish(box->put(QuarnKey(productsKey), QuarnValue(text)));
    const double held = openPage("open_first_250k");
    std::printf("catalogue_page_memory_250k %.1f MB held for %.1f MB of stored text\n", held / 1048576.0,
                text.size() / 1048576.0);
  }
  for (const auto& [name, millis] : results)
    std::printf("frame_ratio %s %.2f\n", name.c_str(), millis / kFrameMs);
  std::printf("ratio_vs_budget catalogue_page_memory %.3f\n", pageHeld / (2.0 * catalogueText));
  setAppBox(nullptr);
  std::filesystem::remove_all(root);
  return 0;
}
