// The invoice documents: one online and one offline invoice of a 50-line order, fonts loaded
// from the bundle's assets as the app root loads them. Goal: at most 100 ms each. Prints both
// times, then last the line "ratio_vs_budget invoice_pdf <slower of the two / 100 ms>".

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/console.h"
#include "platform/ui/app_fonts.h"
#include "run_times.h"
#include "screens/pos_order_confirmation_screen/invoice_pdf.h"

using namespace till;
using Json = nlohmann::ordered_json;

namespace {

// Times the making of an online and an offline invoice, each from an order built in memory.
// Startup loads the fonts first, since both benchmarks take theirs from the app's loaded set.
// Orders and fonts are prepared before the timed loops, so only the PDF calls are measured, and
// the slower result is divided by the budget.
constexpr int kLines = 50;
constexpr double kBudgetMs = 100;

OrdersData onlineOrder() {
  Json products = Json::array();
  for (int i = 1; i <= kLines; ++i) {
    // Quantities cycle through 2, 3, 4, 1 as i grows. The price is HTML with a numeric entity for
    // the rupee sign, unlike the plain-text totals below.
    products.push_back(
        {{"product_name", "Product number " + std::to_string(i)},
         {"qty", i % 4 + 1},
         {"product_total_price", "<span class=\"corvane-Price-currencySymbol\">&#8377;</span>12.50"}});
  }
  // The totals agree with each other: 600 - 10 + 35 = 625, and 700 in cash leaves a balance of 75.
  return OrdersData::fromJson(Json{{"id", 4321},
                                   {"order_date", "Dec 14 2026"},
                                   {"outlet_data", {{"outlet_name", "Harbour Street"}}},
                                   {"email", "ada@example.com"},
                                   {"payment_mode", "cash"},
                                   {"order_formatted_total", "₹625.00"},
                                   {"products", products},
                                   {"cart_subtotal", "₹600.00"},
                                   {"discount", "₹10.00"},
                                   {"tax_lines", Json::array({{{"title", "GST"}, {"total", "₹35.00"}}})},
                                   {"cashPay_html", "₹700.00"},
                                   {"balance", "₹75.00"}});
}

// Keeps the order beside its decoded cart lines and discount, because the offline invoice call
// takes all three separately.
struct Offline {
  OfflineOrderModel order;
  std::vector<CartModel> lines;
  Json discount;
};

Offline offlineOrder() {
  Json cart = Json::array();
  for (int i = 1; i <= kLines; ++i) {
    cart.push_back(
        {{"name", "Product number " + std::to_string(i)}, {"price", "12.5"}, {"quantity", i % 4 + 1}});
  }
  Offline o;
  // The cart and the discount go in as JSON text inside the JSON, so they need a second decoding
  // step.
  o.order = OfflineOrderModel::fromJson(Json{{"offlineOrders",
                                              {{"cart", cart.dump()},
                                               {"currency_code", {{"symbol", "₹"}}},
                                               {"payment_mode", "cash"},
                                               {"tendered", "700.0"},
                                               {"discount", "{\"type\":\"Fixed\",\"amount\":\"10\"}"}}},
                                             {"zephId", "zeph_1797292799999"}});
  // Problems reported while decoding are dropped. Both decodes happen here, outside the timed
  // loop.
  auto ignore = [](CreateOrderInputModel::Problem, const std::string&) {};
  o.lines = o.order.offlineOrders->cartLines(ignore);
  o.discount = o.order.offlineOrders->discountMap(ignore);
  return o;
}

void online(benchmark::State& state) {
  const OrdersData order = onlineOrder();
  const InvoiceFonts fonts = InvoiceFonts::fromAppFonts();
  // DoNotOptimize keeps the compiler from discarding the unused result and, with it, the work
  // being timed.
  for (auto _ : state) benchmark::DoNotOptimize(onlineInvoicePdf(order, fonts));
}

void offline(benchmark::State& state) {
  const Offline o = offlineOrder();
  const InvoiceFonts fonts = InvoiceFonts::fromAppFonts();
  for (auto _ : state) benchmark::DoNotOptimize(offlineInvoicePdf(o.order, o.lines, o.discount, fonts));
}

void printLines(const RunTimesReporter& reporter) {
  auto a = reporter.time("invoice_pdf_online"), b = reporter.time("invoice_pdf_offline");
  // Both times are needed for the ratio, so if either is absent nothing is printed.
  if (!a || !b) return;
  std::printf("invoice_pdf_online_ms %.3f invoice_pdf_offline_ms %.3f\n", *a, *b);
  // Times of 40 and 60 ms, for example, give 0.600; above 1 the budget is exceeded.
  std::printf("ratio_vs_budget invoice_pdf %.3f\n", std::max(*a, *b) / kBudgetMs);
}

}  // namespace

int main(int argc, char** argv) {
  // The order's debug lines are not part of the measure.
  setConsoleSink([](std::string_view) {});
  // The environment variable overrides the assets path set at build time.
  const char* assets = std::getenv("TILL_ASSETS");
  loadAppFonts(assets ? assets : TILL_BUNDLE_ASSETS);
  // Missing fonts only cause a warning on stderr, and the run goes on.
  if (!appFonts().arabic)
    std::fprintf(stderr, "The invoice fonts are missing: amounts use the default font\n");
  // The two names registered here must match those printLines looks up.
  benchmark::RegisterBenchmark("invoice_pdf_online", online)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("invoice_pdf_offline", offline)->Unit(benchmark::kMillisecond);
  runReported(argc, argv, printLines);
  return 0;
}
