// The offline order queue: one offline sale appended to a queue of 1,000 waiting orders, beside
// one record-store put of the same list text (both include the flush to disk that this key
// always gets, so the difference is the queue's own work); then 1,000 waiting orders resent to
// the loopback store over real sockets. The last lines are "offline_append_ms <t> put_ms <t>"
// and "resend_1000_s <t>".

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
#include "Database/app_storage.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_key_constant.h"
#include "bench_support.h"
#include "fake_store.h"
#include "helper/pos_cookies_manager.h"
#include "platform/json_text.h"
#include "platform/paths.h"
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
      OfflineOrderModel record;
      record.offlineOrders = sale(i);
      record.zephId = OfflineOrderModel::zephIdFor(1'765'000'000'000 + i);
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

// A sale while 1,000 orders wait (the list is read once, as in a running till; each sale then
// adds to it).
void offlineAppend(benchmark::State& state) {
  Fixture f;
  OfflineOrderQueue queue;
  finish(queue.orders());
  int n = kWaiting;
  for (auto _ : state) {
    auto start = Clock::now();
    finish(queue.append(sale(n++), std::nullopt));
    state.SetIterationTime(secondsSince(start));
  }
}

// 1,000 waiting orders sent to the loopback store, from a fresh queue (the list read at the start).
double resendThousand(const std::string& root) {
  fake_store::FakeStore store(fake_store::FakeStore::loadData(fake_store::FakeStore::demoDataPath()));
  store.listen();
  std::filesystem::create_directories(installationConfigDirectory());
  {
    FILE* out = std::fopen((installationConfigDirectory() + "/installation.json").c_str(), "w");
    std::fprintf(out, "{\"storeUrl\":\"%s\"}", store.storeUrl().c_str());
    std::fclose(out);
  }
  finish(appStoragePref().setJWTToken(store.issueToken("demo")));
  Fixture f;
  (void)root;
  OfflineOrderQueue queue;
  auto start = Clock::now();
  const bool complete = finish(queue.resend(storeOrderSender()));
  const double seconds = secondsSince(start);
  if (!complete || !finish(queue.orders()).empty())
    throw std::runtime_error("the resend did not send every order");
  return seconds;
}

void put(benchmark::State& state) {
  Fixture f;
  const QuarnKey key(std::string(QuarnConstants::offlineOrdersKey));
  for (auto _ : state) {
    auto start = Clock::now();
    finish(f.box->put(key, QuarnValue(f.listText)));
    finish(f.box->flush());
    state.SetIterationTime(secondsSince(start));
  }
}

void printLine(const RunTimesReporter& reporter) {
  auto a = reporter.time("offline_append"), p = reporter.time("put");
  if (a && p) std::printf("offline_append_ms %.3f put_ms %.3f\n", *a, *p);
}

}  // namespace

int main(int argc, char** argv) {
  // The loopback store's address and the session live in a scratch configuration.
  ScratchDir root("offlinebench-home");
  sandboxDocuments(root.path());
  finish(appStoragePref().init());
  appStoragePref().setUserId("1");
  finish(PosCookies::cookie().initCookies());

  benchmark::RegisterBenchmark("offline_append", offlineAppend)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("put", put)->UseManualTime()->Unit(benchmark::kMillisecond);
  runReported(argc, argv, [&](const RunTimesReporter& reporter) {
    printLine(reporter);
    std::printf("resend_1000_s %.3f\n", resendThousand(root.path()));
  });
  return 0;
}
