// The offline order queue: one offline sale appended to a queue of 1,000 waiting orders, beside
// one record-store put of the same list text (both include the flush to disk that this key
// always gets, so the difference is the queue's own work); then 1,000 waiting orders resent to
// the loopback store over real sockets, and 3,000, with the longest stall of the loop while they
// run (in frames of 1/60 s); then one order whose answer was lost, looked for on a store whose
// first page of orders is about 60 MB (the store on a thread of its own, so the stall is the
// till's). The last lines are "offline_append_ms <t> put_ms <t>", "resend_1000_s <t>",
// "resend_3000_s <t>", "resend_longest_stall_frames <n>" and
// "resend_slow_disk_longest_stall_frames <n>" (the 1,000 again, on a disk where one data sync in
// twenty takes 80 ms) and "resend_60mb_page_longest_stall_frames <n>". For a profiler,
// TILL_RESEND_ONLY=<n> in the environment runs only the resend of n orders,
// TILL_RESEND_ONLY=slow_disk only the busy disk's, TILL_RESEND_ONLY=60mb only the 60 MB page.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>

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
#include "quarn/src/io/file_ops.h"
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
  explicit Fixture(int waiting = kWaiting, std::shared_ptr<FileOps> ops = nullptr) {
    engine.init(dir.path(), std::move(ops));
    box = finish(engine.openBox("MyBox"));
    setAppBox(box);
    std::vector<OfflineOrderQueue::Entry> entries;
    for (int i = 0; i < waiting; ++i) {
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

// The longest time the loop went without turning, sampled by a 2 ms timer while it lives.
class StallMeter {
 public:
  StallMeter() {
    last_ = Clock::now();
    source_ = g_timeout_add(2, &StallMeter::tick, this);
  }
  ~StallMeter() { g_source_remove(source_); }
  double longestMs() const { return longest_; }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<StallMeter*>(data);
    const auto now = Clock::now();
    self->longest_ =
        std::max(self->longest_, std::chrono::duration<double, std::milli>(now - self->last_).count());
    self->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  Clock::time_point last_;
  double longest_ = 0;
  guint source_ = 0;
};

// A disk that is busy now and then: one data sync in twenty takes 80 ms.
class SlowNowAndThenFileOps final : public FileOps {
 public:
  void fdatasync(int fd) override {
    FileOps::fdatasync(fd);
    if (++syncs_ % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }

 private:
  std::atomic<int> syncs_ = 0;
};

struct ResendFigures {
  double seconds = 0;
  double longestStallMs = 0;
};

// `waiting` orders sent to the loopback store, from a fresh queue (the list read at the start).
ResendFigures resendAll(int waiting, std::shared_ptr<FileOps> ops = nullptr) {
  fake_store::FakeStore store(fake_store::FakeStore::loadData(fake_store::FakeStore::demoDataPath()));
  store.listen();
  std::filesystem::create_directories(installationConfigDirectory());
  {
    FILE* out = std::fopen((installationConfigDirectory() + "/installation.json").c_str(), "w");
    std::fprintf(out, "{\"storeUrl\":\"%s\"}", store.storeUrl().c_str());
    std::fclose(out);
  }
  finish(appStoragePref().setJWTToken(store.issueToken("demo")));
  Fixture f(waiting, std::move(ops));
  OfflineOrderQueue queue;
  ResendFigures run;
  {
    StallMeter meter;
    auto start = Clock::now();
    const bool complete = finish(queue.resend(storeOrderSender()));
    run.seconds = secondsSince(start);
    run.longestStallMs = meter.longestMs();
    if (!complete || !finish(queue.orders()).empty())
      throw std::runtime_error("the resend did not send every order");
  }
  return run;
}

// The loopback store serving from a thread of its own (its own main context): what it does to
// answer does not stop the loop measured.
class StoreThread {
 public:
  StoreThread(std::function<nlohmann::ordered_json()> data, int ordersPerPage) {
    std::mutex m;
    std::condition_variable ready;
    bool started = false;
    thread_ = std::thread([&, data, ordersPerPage] {
      GMainContext* context = g_main_context_new();
      g_main_context_push_thread_default(context);
      GMainLoop* loop = g_main_loop_new(context, FALSE);
      {
        fake_store::FakeStore store(data());
        store.setOrdersPerPage(ordersPerPage);
        store.listen();
        {
          std::lock_guard<std::mutex> lock(m);
          url_ = store.storeUrl();
          token_ = store.issueToken("demo");
          loop_ = loop;
          started = true;
        }
        ready.notify_one();
        g_main_loop_run(loop);
      }
      g_main_loop_unref(loop);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    std::unique_lock<std::mutex> lock(m);
    ready.wait(lock, [&] { return started; });
  }
  ~StoreThread() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  StoreThread(const StoreThread&) = delete;
  StoreThread& operator=(const StoreThread&) = delete;
  const std::string& url() const { return url_; }
  const std::string& token() const { return token_; }

 private:
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::string url_, token_;
};

void useStore(const std::string& url, const std::string& token) {
  std::filesystem::create_directories(installationConfigDirectory());
  FILE* out = std::fopen((installationConfigDirectory() + "/installation.json").c_str(), "w");
  std::fprintf(out, "{\"storeUrl\":\"%s\"}", url.c_str());
  std::fclose(out);
  finish(appStoragePref().setJWTToken(token));
}

// One order whose answer was lost, made on a store whose first page of orders is about 60 MB
// (other tills' orders with long lines): the longest stall of the loop while the resend finds
// it there.
double sixtyMegabytePageStallMs() {
  using Json = nlohmann::ordered_json;
  constexpr std::size_t kPageBytes = 60 * 1024 * 1024;
  Json filler{{"id", 0},
              {"order_id", 0},
              {"products",
               Json::array({{{"product_id", 9001}, {"product_name", std::string(4000, 'x')}, {"qty", 1}}})},
              {"pos_order_note", "another till"},
              {"payment_mode", "cash"},
              {"tendered", "1.00"},
              {"order_total", "1.00"}};
  const std::size_t perPage = kPageBytes / (filler.dump().size() + 1);
  StoreThread store(
      [&] {
        Json data = fake_store::FakeStore::loadData(fake_store::FakeStore::demoDataPath());
        for (std::size_t i = 0; i < 2 * perPage; ++i) {
          filler["id"] = 100'000 + static_cast<std::int64_t>(i);
          filler["order_id"] = filler["id"];
          data["orders"].push_back(filler);
        }
        return data;
      },
      static_cast<int>(perPage));
  useStore(store.url(), store.token());
  Fixture f(0);
  OfflineOrderModel record;
  record.offlineOrders = sale(0);
  record.zephId = OfflineOrderModel::zephIdFor(1'765'000'000'000);
  record.sendAttempt = SendAttempt{1'765'000'000'000, 0};
  finish(f.box->put(QuarnKey(std::string(QuarnConstants::offlineOrdersKey)),
                    QuarnValue("[" + toJsonText(record.toJson()) + "]")));
  // The send whose answer was lost: the store made the order, the newest on its first page.
  const CreateOrderOutcome made = finish(storeOrderSender().send(toJsonText(record.offlineOrders->toJson())));
  if (made.kind != CreateOrderOutcome::Kind::created) throw std::runtime_error("the store made no order");
  OfflineOrderQueue queue;
  StallMeter meter;
  if (!finish(queue.resend(storeOrderSender())) || !finish(queue.orders()).empty())
    throw std::runtime_error("the order was not found on the store");
  return meter.longestMs();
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
  constexpr double kFrameMs = 1000.0 / 60;
  if (const char* only = std::getenv("TILL_RESEND_ONLY")) {
    if (std::string(only) == "slow_disk") {
      std::printf("resend_slow_disk_longest_stall_frames %.2f\n",
                  resendAll(1000, std::make_shared<SlowNowAndThenFileOps>()).longestStallMs / kFrameMs);
    } else if (std::string(only) == "60mb") {
      std::printf("resend_60mb_page_longest_stall_frames %.2f\n", sixtyMegabytePageStallMs() / kFrameMs);
    } else {
      std::printf("resend_%s_s %.3f\n", only, resendAll(std::atoi(only)).seconds);
    }
    return 0;
  }
  runReported(argc, argv, [&](const RunTimesReporter& reporter) {
    printLine(reporter);
    const ResendFigures thousand = resendAll(1000);
    std::printf("resend_1000_s %.3f\n", thousand.seconds);
    const ResendFigures threeThousand = resendAll(3000);
    std::printf("resend_3000_s %.3f\n", threeThousand.seconds);
    std::printf("resend_longest_stall_frames %.2f\n",
                std::max(thousand.longestStallMs, threeThousand.longestStallMs) / kFrameMs);
    const ResendFigures slowDisk = resendAll(1000, std::make_shared<SlowNowAndThenFileOps>());
    std::printf("resend_slow_disk_longest_stall_frames %.2f (%.3f s)\n", slowDisk.longestStallMs / kFrameMs,
                slowDisk.seconds);
    std::printf("resend_60mb_page_longest_stall_frames %.2f\n", sixtyMegabytePageStallMs() / kFrameMs);
  });
  return 0;
}
