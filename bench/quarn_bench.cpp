// Record store against SQLite on the same workloads: puts, gets, reopening a large box and
// one compaction. SQLite runs a key-value table in WAL mode with synchronous=OFF, so neither
// side flushes to stable storage on a put. The last lines give, per workload,
// "ratio_vs_sqlite <workload> <record store time / SQLite time>".
//
// Reopen compares equal end states: the box loads every value into memory, so SQLite opens
// the database and reads every row into a map.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "quarn/quarn.h"

using namespace till;

namespace {

using Clock = std::chrono::steady_clock;

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

template <class T>
T done(const Task<T>& task) {
  if (!task.done()) throw std::runtime_error("record-store task did not complete");
  return task.result();
}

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

void putsQuarn(benchmark::State& state) {
  auto values = texts(kPuts);
  for (auto _ : state) {
    ScratchDir dir;
    QuarnImpl engine;
    engine.init(dir.path());
    auto box = done(engine.openBox("bench"));
    auto start = Clock::now();
    for (int i = 0; i < kPuts; ++i) done(box->put(key(i % kPutKeys), QuarnValue(values[i])));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    done(box->close());
  }
  state.SetItemsProcessed(state.iterations() * kPuts);
}

void putsSqlite(benchmark::State& state) {
  auto values = texts(kPuts);
  for (auto _ : state) {
    ScratchDir dir;
    Sqlite db(dir.path() + "/bench.db");
    auto start = Clock::now();
    for (int i = 0; i < kPuts; ++i) db.put(key(i % kPutKeys), values[i]);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kPuts);
}

void getsQuarn(benchmark::State& state) {
  ScratchDir dir;
  QuarnImpl engine;
  engine.init(dir.path());
  auto box = done(engine.openBox("bench"));
  for (int i = 0; i < kPutKeys; ++i) done(box->put(key(i), QuarnValue(jsonText(i))));
  std::vector<std::string> keys;
  std::mt19937 rng(1);
  for (int i = 0; i < kGets; ++i) keys.push_back(key(static_cast<int>(rng() % kPutKeys)));
  for (auto _ : state) {
    auto start = Clock::now();
    std::size_t bytes = 0;
    for (const auto& k : keys) bytes += box->get(k)->asString().size();
    benchmark::DoNotOptimize(bytes);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kGets);
  done(box->close());
}

void getsSqlite(benchmark::State& state) {
  ScratchDir dir;
  Sqlite db(dir.path() + "/bench.db");
  for (int i = 0; i < kPutKeys; ++i) db.put(key(i), jsonText(i));
  std::vector<std::string> keys;
  std::mt19937 rng(1);
  for (int i = 0; i < kGets; ++i) keys.push_back(key(static_cast<int>(rng() % kPutKeys)));
  for (auto _ : state) {
    auto start = Clock::now();
    std::size_t bytes = 0;
    for (const auto& k : keys) bytes += db.get(k);
    benchmark::DoNotOptimize(bytes);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kGets);
}

void reopenQuarn(benchmark::State& state) {
  ScratchDir dir;
  {
    QuarnImpl engine;
    engine.init(dir.path());
    auto box = done(engine.openBox("bench"));
    for (int i = 0; i < kLargeBox; ++i) done(box->put(key(i), QuarnValue(jsonText(i))));
    done(box->close());
  }
  for (auto _ : state) {
    QuarnImpl engine;
    engine.init(dir.path());
    auto start = Clock::now();
    auto box = done(engine.openBox("bench"));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (box->length() != kLargeBox) throw std::runtime_error("box lost keys");
    done(box->close());
  }
  state.SetItemsProcessed(state.iterations() * kLargeBox);
}

void reopenSqlite(benchmark::State& state) {
  ScratchDir dir;
  std::string path = dir.path() + "/bench.db";
  {
    Sqlite db(path);
    db.exec("BEGIN");
    for (int i = 0; i < kLargeBox; ++i) db.put(key(i), jsonText(i));
    db.exec("COMMIT");
  }
  for (auto _ : state) {
    auto start = Clock::now();
    Sqlite db(path);
    auto all = db.loadAll();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (all.size() != kLargeBox) throw std::runtime_error("table lost rows");
  }
  state.SetItemsProcessed(state.iterations() * kLargeBox);
}

void compactQuarn(benchmark::State& state) {
  for (auto _ : state) {
    ScratchDir dir;
    QuarnImpl engine;
    engine.init(dir.path());
    auto box = done(engine.openBox("bench"));
    for (int i = 0; i < kLargeBox; ++i) done(box->put(key(i), QuarnValue(jsonText(i))));
    for (int i = 0; i < kDeadFrames; ++i) done(box->put(key(i * 6), QuarnValue(jsonText(i + 7))));
    if (box->keystore().deletedEntries() != kDeadFrames) throw std::runtime_error("compacted early");
    auto start = Clock::now();
    done(box->compact());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    done(box->close());
  }
}

void compactSqlite(benchmark::State& state) {
  for (auto _ : state) {
    ScratchDir dir;
    Sqlite db(dir.path() + "/bench.db");
    db.exec("BEGIN");
    for (int i = 0; i < kLargeBox; ++i) db.put(key(i), jsonText(i));
    for (int i = 0; i < kDeadFrames; ++i) db.put(key(i * 6), jsonText(i + 7));
    db.exec("COMMIT");
    auto start = Clock::now();
    db.exec("VACUUM");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

// Keeps each run's time per iteration, so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    for (const char* workload : {"puts", "gets", "reopen", "compaction"}) {
      auto q = times_.find(std::string(workload) + "/quarn");
      auto s = times_.find(std::string(workload) + "/sqlite");
      if (q == times_.end() || s == times_.end() || s->second <= 0) continue;
      std::printf("ratio_vs_sqlite %s %.3f\n", workload, q->second / s->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("puts/quarn", putsQuarn)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("puts/sqlite", putsSqlite)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("gets/quarn", getsQuarn)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("gets/sqlite", getsSqlite)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("reopen/quarn", reopenQuarn)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("reopen/sqlite", reopenSqlite)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("compaction/quarn", compactQuarn)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark("compaction/sqlite", compactSqlite)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  reporter.printRatios();
  return 0;
}
