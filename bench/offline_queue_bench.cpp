// The offline order queue: one offline sale appended to a queue of 1,000 waiting orders, beside
// one record-store put of the same list text. Both include the flush to disk that this key
// always gets, so the difference is the queue's own work (reading the list, checking every
// element, the unique key, the new text). The last line is "offline_append_ms <t> put_ms <t>".

#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "Database/app_box.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_key_constant.h"
#include "bench_support.h"
#include "platform/json_text.h"
#include "quarn/quarn.h"
#include "run_times.h"

using namespace till;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaiting = 1000;

CreateOrderInputModel sale(int n) {
  CreateOrderInputModel in;
  in.cardPay = "0.00";
  in.cashPay = "25.00";
  in.cart =
      R"([{"product_id":)" + std::to_string(100 + n) + R"(,"name":"Item","price":"12.50","quantity":2}])";
  in.currencyCode = CurrencyCode{"$", "USD"};
  in.orderNote = "";
  in.paymentMode = "cash";
  in.paymentTitle = "Cash Payment";
  in.sourceType = CreateOrderInputModel::kSourceType;
  in.customerId = 7;
  in.tendered = "25.0";
  in.discount = "{}";
  in.userId = 1;
  return in;
}

// A box holding kWaiting offline orders under the key.
struct Fixture {
  ScratchDir dir{"offlinebench"};
  QuarnImpl engine;
  std::shared_ptr<BoxImpl> box;
  std::string listText;
  Fixture() {
    engine.init(dir.path());
    box = finish(engine.openBox("MyBox"));
    setAppBox(box);
    std::vector<OfflineOrderQueue::Entry> entries;
    for (int i = 0; i < kWaiting; ++i) {
      OfflineOrderModel record{sale(i), OfflineOrderModel::zephIdFor(1'765'000'000'000 + i), std::nullopt};
      entries.push_back({toJsonText(record.toJson()), record});
    }
    listText = offlineEntriesText(entries);
    reset();
  }
  ~Fixture() {
    setAppBox(nullptr);
    finish(box->close());
  }
  void reset() {
    finish(box->put(QuarnKey(std::string(QuarnConstants::offlineOrdersKey)), QuarnValue(listText)));
  }
};

void offlineAppend(benchmark::State& state) {
  Fixture f;
  OfflineOrderQueue queue;
  for (auto _ : state) {
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
    auto start = Clock::now();
    finish(queue.append(sale(kWaiting), std::nullopt));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void put(benchmark::State& state) {
  Fixture f;
  const QuarnKey key(std::string(QuarnConstants::offlineOrdersKey));
  for (auto _ : state) {
    auto start = Clock::now();
    finish(f.box->put(key, QuarnValue(f.listText)));
    finish(f.box->flush());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void printLine(const RunTimesReporter& reporter) {
  auto a = reporter.time("offline_append"), p = reporter.time("put");
  if (a && p) std::printf("offline_append_ms %.3f put_ms %.3f\n", *a, *p);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("offline_append", offlineAppend)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("put", put)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RunTimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printLine(reporter);
  benchmark::Shutdown();
  return 0;
}
