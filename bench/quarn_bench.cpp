// Record store against SQLite on the same workloads: puts, gets, reopening a large box and
// one compaction. SQLite runs a key-value table in WAL mode with synchronous=OFF, so neither
// side flushes to stable storage on a put. The last lines give, per workload,
// "ratio_vs_sqlite <workload> <record store time / SQLite time>" with its goal, then the
// till-like workload's worst-case put against a 60 Hz frame and the box's peak memory.
//
// Reopen compares equal end states: the box loads every value into memory, so SQLite opens
// the database and reads every row into a map. It runs in one process again and again, so its
// figure depends on whether the allocator kept the memory of the previous open; the
// fresh-process reopen beside it is the till's own start-up.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "quarn/quarn.h"
#include "quarn/src/backend/vm/storage_backend_vm.h"
#include "run_times.h"

using namespace till;

namespace {

using Clock = std::chrono::steady_clock;

// One turn of the loop without waiting: what runs between two events in the application.
void turn() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Peak resident memory since the last reset, in bytes (VmHWM; reset through clear_refs).
uint64_t peakResident() { return statusKb("VmHWM") * 1024; }
uint64_t resident() { return statusKb("VmRSS") * 1024; }
// The anonymous part: the data, without the pages of the program's and libraries' code.
uint64_t residentData() { return statusKb("RssAnon") * 1024; }
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A 200-byte compact JSON text, different per seed.
std::string jsonText(int seed) {
  std::string s = "{\"product_id\":" + std::to_string(seed) + ",\"name\":\"Item " + std::to_string(seed) +
                  "\",\"price\":\"12.50\",\"stock\":7,\"note\":\"";
  while (s.size() < 198) s.push_back(static_cast<char>('a' + (seed + s.size()) % 26));
  return s + "\"}";
}

std::string key(int i) { return "/key " + std::to_string(i); }

// The SQLite side: one table, prepared statements.
class Sqlite {
 public:
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=OFF");
    exec("CREATE TABLE IF NOT EXISTS kv(k TEXT PRIMARY KEY, v TEXT NOT NULL)");
    prepare("INSERT OR REPLACE INTO kv(k, v) VALUES(?, ?)", &put_);
    prepare("SELECT v FROM kv WHERE k = ?", &get_);
  }
  ~Sqlite() {
    sqlite3_finalize(put_);
    sqlite3_finalize(get_);
    sqlite3_close(db_);
  }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(message);
    }
  }
  void put(const std::string& k, const std::string& v) {
    sqlite3_bind_text(put_, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    sqlite3_bind_text(put_, 2, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    if (sqlite3_step(put_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(put_);
  }
  std::size_t get(const std::string& k) {
    sqlite3_bind_text(get_, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    std::size_t n = 0;
    if (sqlite3_step(get_) == SQLITE_ROW) n = static_cast<std::size_t>(sqlite3_column_bytes(get_, 0));
    sqlite3_reset(get_);
    return n;
  }
  std::map<std::string, std::string> loadAll() {
    std::map<std::string, std::string> all;
    sqlite3_stmt* s = nullptr;
    prepare("SELECT k, v FROM kv", &s);
    while (sqlite3_step(s) == SQLITE_ROW) {
      all.emplace(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                  reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    }
    sqlite3_finalize(s);
    return all;
  }

 private:
  void prepare(const char* sql, sqlite3_stmt** out) {
    if (sqlite3_prepare_v2(db_, sql, -1, out, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
};

constexpr int kPuts = 10000;
constexpr int kPutKeys = 1000;
constexpr int kGets = 100000;
constexpr int kLargeBox = 100000;
constexpr int kDeadFrames = 15000;  // the most a box of 100,000 keys holds before it compacts itself

std::vector<std::string> texts(int n) {
  std::vector<std::string> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) out.push_back(jsonText(i));
  return out;
}

// The keys the gets read, drawn from the kPutKeys stored, the same for both sides.
std::vector<std::string> getKeys() {
  std::vector<std::string> keys;
  std::mt19937 rng(1);
  for (int i = 0; i < kGets; ++i) keys.push_back(key(static_cast<int>(rng() % kPutKeys)));
  return keys;
}

// The box "bench" in `dir`, open.
struct BenchBox {
  explicit BenchBox(const std::string& dir) {
    engine.init(dir);
    box = finish(engine.openBox("bench"));
  }
  QuarnImpl engine;
  std::shared_ptr<BoxImpl> box;
};

// The large box of the reopens, written and closed.
void writeLargeBox(const std::string& dir) {
  BenchBox b(dir);
  for (int i = 0; i < kLargeBox; ++i) finish(b.box->put(key(i), QuarnValue(jsonText(i))));
  finish(b.box->close());
}

// The same rows in SQLite, in one transaction.
void writeLargeTable(const std::string& path) {
  Sqlite db(path);
  db.exec("BEGIN");
  for (int i = 0; i < kLargeBox; ++i) db.put(key(i), jsonText(i));
  db.exec("COMMIT");
}

void putsQuarn(benchmark::State& state) {
  auto values = texts(kPuts);
  for (auto _ : state) {
    ScratchDir dir{"quarnbench"};
    BenchBox b(dir.path());
    auto& box = b.box;
    auto start = Clock::now();
    for (int i = 0; i < kPuts; ++i) {
      finish(box->put(key(i % kPutKeys), QuarnValue(values[i])));
      // The loop turns in the application anyway; the store needs it only to finish a
      // compaction.
      if (box->storage().compactionRunning()) turn();
    }
    // The compaction still running belongs to these puts too.
    finish(box->storage().compactionIdle());
    state.SetIterationTime(secondsSince(start));
    finish(box->close());
  }
  state.SetItemsProcessed(state.iterations() * kPuts);
}

void putsSqlite(benchmark::State& state) {
  auto values = texts(kPuts);
  for (auto _ : state) {
    ScratchDir dir{"quarnbench"};
    Sqlite db(dir.path() + "/bench.db");
    auto start = Clock::now();
    for (int i = 0; i < kPuts; ++i) db.put(key(i % kPutKeys), values[i]);
    state.SetIterationTime(secondsSince(start));
  }
  state.SetItemsProcessed(state.iterations() * kPuts);
}

void getsQuarn(benchmark::State& state) {
  ScratchDir dir{"quarnbench"};
  BenchBox b(dir.path());
  auto& box = b.box;
  for (int i = 0; i < kPutKeys; ++i) finish(box->put(key(i), QuarnValue(jsonText(i))));
  const std::vector<std::string> keys = getKeys();
  for (auto _ : state) {
    auto start = Clock::now();
    std::size_t bytes = 0;
    for (const auto& k : keys) bytes += box->get(k)->asString().size();
    benchmark::DoNotOptimize(bytes);
    state.SetIterationTime(secondsSince(start));
  }
  state.SetItemsProcessed(state.iterations() * kGets);
  finish(box->close());
}

void getsSqlite(benchmark::State& state) {
  ScratchDir dir{"quarnbench"};
  Sqlite db(dir.path() + "/bench.db");
  for (int i = 0; i < kPutKeys; ++i) db.put(key(i), jsonText(i));
  const std::vector<std::string> keys = getKeys();
  for (auto _ : state) {
    auto start = Clock::now();
    std::size_t bytes = 0;
    for (const auto& k : keys) bytes += db.get(k);
    benchmark::DoNotOptimize(bytes);
    state.SetIterationTime(secondsSince(start));
  }
  state.SetItemsProcessed(state.iterations() * kGets);
}

void reopenQuarn(benchmark::State& state) {
  ScratchDir dir{"quarnbench"};
  writeLargeBox(dir.path());
  for (auto _ : state) {
    QuarnImpl engine;
    engine.init(dir.path());
    auto start = Clock::now();
    auto box = finish(engine.openBox("bench"));
    state.SetIterationTime(secondsSince(start));
    if (box->length() != kLargeBox) throw std::runtime_error("box lost keys");
    finish(box->close());
  }
  state.SetItemsProcessed(state.iterations() * kLargeBox);
}

void reopenSqlite(benchmark::State& state) {
  ScratchDir dir{"quarnbench"};
  std::string path = dir.path() + "/bench.db";
  writeLargeTable(path);
  for (auto _ : state) {
    auto start = Clock::now();
    Sqlite db(path);
    auto all = db.loadAll();
    state.SetIterationTime(secondsSince(start));
    if (all.size() != kLargeBox) throw std::runtime_error("table lost rows");
  }
  state.SetItemsProcessed(state.iterations() * kLargeBox);
}

// The same open as the till's start-up makes it: once, in a new process (this program run
// again with --open-once), so the memory for the values is new to the process and page faults
// count, for both sides. The child prints the seconds its open took and the resident memory
// the open added.
struct OpenOnce {
  double seconds = 0;
  uint64_t residentBytes = 0;
  uint64_t dataBytes = 0;
};

OpenOnce openQuarnOnce(const std::string& dir) {
  QuarnImpl engine;
  engine.init(dir);
  const uint64_t before = resident(), dataBefore = residentData();
  auto start = Clock::now();
  auto box = finish(engine.openBox("bench"));
  OpenOnce once{secondsSince(start), resident() - before, residentData() - dataBefore};
  if (box->length() != kLargeBox) throw std::runtime_error("box lost keys");
  return once;
}

OpenOnce openSqliteOnce(const std::string& path) {
  const uint64_t before = resident(), dataBefore = residentData();
  auto start = Clock::now();
  Sqlite db(path);
  auto all = db.loadAll();
  OpenOnce once{secondsSince(start), resident() - before, residentData() - dataBefore};
  if (all.size() != kLargeBox) throw std::runtime_error("table lost rows");
  return once;
}

// What the last fresh-process open of each side added.
OpenOnce reopenOnceQuarn, reopenOnceSqlite;

OpenOnce inFreshProcess(const char* side, const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl("/proc/self/exe", "quarn_bench", "--open-once", side, path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char chunk[64];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || status != 0 || out.empty())
    throw std::runtime_error("the fresh-process open failed");
  OpenOnce once;
  const char* end = out.data() + out.size();
  auto [afterSeconds, error] = std::from_chars(out.data(), end, once.seconds);
  if (error != std::errc() || afterSeconds == end || *afterSeconds != ' ')
    throw std::runtime_error("the fresh-process open printed no time");
  auto [afterResident, residentError] = std::from_chars(afterSeconds + 1, end, once.residentBytes);
  if (residentError != std::errc() || afterResident == end || *afterResident != ' ' ||
      std::from_chars(afterResident + 1, end, once.dataBytes).ec != std::errc())
    throw std::runtime_error("the fresh-process open printed no memory");
  return once;
}

void reopenFreshQuarn(benchmark::State& state) {
  ScratchDir dir{"quarnbench"};
  writeLargeBox(dir.path());
  for (auto _ : state) {
    OpenOnce once = inFreshProcess("quarn", dir.path());
    state.SetIterationTime(once.seconds);
    reopenOnceQuarn = once;
  }
  state.SetItemsProcessed(state.iterations() * kLargeBox);
}

void reopenFreshSqlite(benchmark::State& state) {
  ScratchDir dir{"quarnbench"};
  std::string path = dir.path() + "/bench.db";
  writeLargeTable(path);
  for (auto _ : state) {
    OpenOnce once = inFreshProcess("sqlite", path);
    state.SetIterationTime(once.seconds);
    reopenOnceSqlite = once;
  }
  state.SetItemsProcessed(state.iterations() * kLargeBox);
}

void compactQuarn(benchmark::State& state) {
  for (auto _ : state) {
    ScratchDir dir{"quarnbench"};
    BenchBox b(dir.path());
    auto& box = b.box;
    for (int i = 0; i < kLargeBox; ++i) finish(box->put(key(i), QuarnValue(jsonText(i))));
    for (int i = 0; i < kDeadFrames; ++i) finish(box->put(key(i * 6), QuarnValue(jsonText(i + 7))));
    if (box->keystore().deletedEntries() != kDeadFrames || box->storage().compactionRunning())
      throw std::runtime_error("compacted early");
    auto start = Clock::now();
    finish(box->compact());
    state.SetIterationTime(secondsSince(start));
    finish(box->close());
  }
}

void compactSqlite(benchmark::State& state) {
  for (auto _ : state) {
    ScratchDir dir{"quarnbench"};
    Sqlite db(dir.path() + "/bench.db");
    db.exec("BEGIN");
    for (int i = 0; i < kLargeBox; ++i) db.put(key(i), jsonText(i));
    for (int i = 0; i < kDeadFrames; ++i) db.put(key(i * 6), jsonText(i + 7));
    db.exec("COMMIT");
    auto start = Clock::now();
    db.exec("VACUUM");
    state.SetIterationTime(secondsSince(start));
  }
}

// The till's own shape: a box holding the catalogue as one 30 MB value beside 1,000 small
// keys (cart, orders, customers), opened as at start-up, then 10,000 small puts, each followed
// by a turn of the loop. What counts is the worst put a cashier would see: the 99th percentile
// of a put plus its turn, against one frame at 60 Hz.
constexpr std::size_t kCatalogueBytes = 30 * 1000 * 1000;
constexpr int kSmallKeys = 1000;
constexpr int kSmallPuts = 10000;
constexpr double kFrameSeconds = 1.0 / 60;

struct LargeBoxResult {
  double p99 = 0;
  double worst = 0;
  int compactions = 0;  // finished while the puts ran
  uint64_t peakBytes = 0;
};
LargeBoxResult largeBoxResult;

void largeBoxQuarn(benchmark::State& state) {
  for (auto _ : state) {
    ScratchDir dir{"quarnbench"};
    // The box file is written by a child process, so this one's memory holds nothing of it
    // when the measured run opens the box.
    pid_t writer = fork();
    if (writer == 0) {
      BenchBox b(dir.path());
      auto& box = b.box;
      finish(box->put("/products", QuarnValue(std::string(kCatalogueBytes, 'c'))));
      for (int i = 0; i < kSmallKeys; ++i) finish(box->put(key(i), QuarnValue(jsonText(i))));
      finish(box->close());
      _exit(0);
    }
    int status = 0;
    if (writer < 0 || waitpid(writer, &status, 0) != writer || status != 0)
      throw std::runtime_error("writing the large box failed");
    malloc_trim(0);
    uint64_t before = resident();
    resetPeakResident();
    BenchBox b(dir.path());
    auto& box = b.box;
    std::vector<double> latencies;
    latencies.reserve(kSmallPuts);
    std::mt19937 rng(7);
    auto values = texts(64);
    double total = 0;
    int compactions = 0;
    for (int i = 0; i < kSmallPuts; ++i) {
      auto t0 = Clock::now();
      bool running = box->storage().compactionRunning();
      finish(box->put(key(static_cast<int>(rng() % kSmallKeys)), QuarnValue(values[i % 64])));
      turn();
      latencies.push_back(secondsSince(t0));
      total += latencies.back();
      compactions += running && !box->storage().compactionRunning();
      // A cashier is slower than this loop: give the worker time, so compactions (each copies
      // the catalogue) finish among the puts and their last step on the loop is measured too.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetIterationTime(total);
    finish(box->close());
    std::sort(latencies.begin(), latencies.end());
    largeBoxResult.p99 = latencies[latencies.size() * 99 / 100];
    largeBoxResult.worst = latencies.back();
    largeBoxResult.compactions = compactions;
    largeBoxResult.peakBytes = peakResident() > before ? peakResident() - before : 0;
  }
  state.SetItemsProcessed(state.iterations() * kSmallPuts);
}

// A durable put: one value put and flushed (its data synced to the disk), against the same
// bytes appended to a file in the same folder with pwrite and fdatasync by hand, the floor
// the disk sets.
constexpr int kDurablePuts = 200;

void durablePutQuarn(benchmark::State& state) {
  auto values = texts(kDurablePuts);
  for (auto _ : state) {
    ScratchDir dir{"quarnbench"};
    BenchBox b(dir.path());
    auto& box = b.box;
    auto start = Clock::now();
    for (int i = 0; i < kDurablePuts; ++i) {
      finish(box->put(key(i % kPutKeys), QuarnValue(values[i])));
      finish(box->flush());
    }
    state.SetIterationTime(secondsSince(start));
    finish(box->close());
  }
  state.SetItemsProcessed(state.iterations() * kDurablePuts);
}

void durablePutBare(benchmark::State& state) {
  auto values = texts(kDurablePuts);
  for (auto _ : state) {
    ScratchDir dir{"quarnbench"};
    const std::string path = dir.path() + "/bare.data";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    off_t at = 0;
    auto start = Clock::now();
    for (int i = 0; i < kDurablePuts; ++i) {
      // About a frame's bytes: length, key, type, text, checksum.
      const std::string frame = key(i % kPutKeys) + values[i] + std::string(14, '\0');
      if (::pwrite(fd, frame.data(), frame.size(), at) != static_cast<ssize_t>(frame.size()) ||
          ::fdatasync(fd) != 0)
        throw std::runtime_error("the bare append failed");
      at += static_cast<off_t>(frame.size());
    }
    state.SetIterationTime(secondsSince(start));
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kDurablePuts);
}

// Bytes as megabytes with one decimal, without the locale.
std::string megabytes(uint64_t bytes) {
  char text[32];
  auto end =
      std::to_chars(text, text + sizeof text, static_cast<double>(bytes) / 1e6, std::chars_format::fixed, 1)
          .ptr;
  return std::string(text, end);
}

// The ratios of the runs' times per iteration, printed at the end.
void printRatios(const RunTimesReporter& reporter) {
  struct Goal {
    const char* workload;
    double goal;
  };
  for (const Goal& g : {Goal{"puts", 0.3}, Goal{"gets", 0.1}, Goal{"reopen", 0.4}, Goal{"compaction", 1.0}}) {
    auto q = reporter.time(std::string(g.workload) + "/quarn");
    auto s = reporter.time(std::string(g.workload) + "/sqlite");
    if (!q || !s || *s <= 0) continue;
    std::printf("ratio_vs_sqlite %s %.3f (goal <= %.1f)\n", g.workload, *q / *s, g.goal);
  }
  // No goal of its own: the start-up case of the reopen, beside the figure above.
  {
    auto q = reporter.time("reopen_fresh_process/quarn");
    auto s = reporter.time("reopen_fresh_process/sqlite");
    if (q && s && *s > 0)
      std::printf("ratio_vs_sqlite reopen_fresh_process %.3f (start-up case of reopen)\n", *q / *s);
    if (q && s)
      std::printf(
          "resident_after_reopen quarn %s MB (data %s MB), sqlite %s MB (data %s MB) (what a fresh process's "
          "open "
          "added; data: without code pages)\n",
          megabytes(reopenOnceQuarn.residentBytes).c_str(), megabytes(reopenOnceQuarn.dataBytes).c_str(),
          megabytes(reopenOnceSqlite.residentBytes).c_str(), megabytes(reopenOnceSqlite.dataBytes).c_str());
  }
  {
    auto q = reporter.time("durable_put/quarn");
    auto bare = reporter.time("durable_put/bare");
    if (q && bare && *bare > 0)
      std::printf("durable_put_vs_append_fdatasync %.3f (goal <= 1.5; %.3f ms against %.3f ms a put)\n",
                  *q / *bare, *q / kDurablePuts, *bare / kDurablePuts);
  }
  if (reporter.time("large_box/quarn")) {
    std::printf(
        "frame_ratio put_p99_large_box %.3f (goal <= 0.1; p99 %.3f ms, worst %.3f ms, %d compactions)\n",
        largeBoxResult.p99 / kFrameSeconds, largeBoxResult.p99 * 1000, largeBoxResult.worst * 1000,
        largeBoxResult.compactions);
    std::printf("peak_memory large_box %.1f MB (catalogue value %.1f MB)\n", largeBoxResult.peakBytes / 1e6,
                kCatalogueBytes / 1e6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--open-once") {
    OpenOnce once = std::string(argv[2]) == "quarn" ? openQuarnOnce(argv[3]) : openSqliteOnce(argv[3]);
    std::string line;
    auto append = [&line](auto value) {
      char text[32];
      line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
    };
    append(once.seconds);
    line += ' ';
    append(once.residentBytes);
    line += ' ';
    append(once.dataBytes);
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
  }
  // First: the peak memory it reports is measured against a process that ran nothing yet.
  benchmark::RegisterBenchmark("large_box/quarn", largeBoxQuarn)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("puts/quarn", putsQuarn)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("puts/sqlite", putsSqlite)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("gets/quarn", getsQuarn)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("gets/sqlite", getsSqlite)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("reopen/quarn", reopenQuarn)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("reopen/sqlite", reopenSqlite)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("reopen_fresh_process/quarn", reopenFreshQuarn)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(10);
  benchmark::RegisterBenchmark("reopen_fresh_process/sqlite", reopenFreshSqlite)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(10);
  benchmark::RegisterBenchmark("compaction/quarn", compactQuarn)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark("compaction/sqlite", compactSqlite)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark("durable_put/quarn", durablePutQuarn)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("durable_put/bare", durablePutBare)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RunTimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  printRatios(reporter);
  return 0;
}
