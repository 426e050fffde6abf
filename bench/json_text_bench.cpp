// Reading outside texts: one object of 1,000,000 members (goal: under a second, and at most
// 1.5 times the JSON library's own parse of the same text into its default tree) and a cookie
// host file of 300,000 cookies loaded by the jar. Prints the times, then last the lines
// "ratio_vs_nlohmann json_million_members <our time / the library's>" and
// "ratio_vs_budget json_million_members <seconds / 1 s>". (The library's ordered tree, which
// ours is, searches its keys on every insert: its parse of this text does not end in minutes.)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_support.h"
#include "platform/console.h"
#include "platform/http/cookie_jar.h"
#include "platform/json_text.h"
#include "run_times.h"

using namespace till;

namespace {

constexpr double kBudgetSeconds = 1.0;

// {"m0":0,"m1":1,...}: about 15 MB.
std::string millionMembers() {
  std::string text = "{";
  for (int i = 0; i < 1'000'000; ++i) {
    if (i) text += ',';
    text += "\"m" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return text + "}";
}

void jsonMillionMembers(benchmark::State& state) {
  const std::string text = millionMembers();
  for (auto _ : state) benchmark::DoNotOptimize(parseJsonText(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void nlohmannMillionMembers(benchmark::State& state) {
  const std::string text = millionMembers();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// A host file as the jar writes it, of 300,000 cookies under one path; the jar keeps 50.
void cookieHostFile(benchmark::State& state) {
  ScratchDir dir("cookie-bench");
  const std::string folder = dir.path() + "/.cookies";
  std::string file = "{\"/\":{";
  for (int i = 0; i < 300'000; ++i) {
    if (i) file += ',';
    const std::string name = "c" + std::to_string(i);
    file += "\"" + name + "\":\"" + name + "=v; Path=/;_crt=" + std::to_string(1765000000 + i) + "\"";
  }
  file += "}}";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/ie1_ps1");
    std::ofstream(folder + "/ie1_ps1/.index") << "[\"store.example\"]";
    std::ofstream(folder + "/ie1_ps1/store.example") << file;
    http::PersistCookieJar jar(folder);
    state.ResumeTiming();
    benchmark::DoNotOptimize(jar.cookieHeader("https://store.example/wp-json/pos/v1/get-config"));
  }
}

void printLines(const RunTimesReporter& reporter) {
  auto members = reporter.time("json_million_members");
  if (!members) return;
  if (auto cookies = reporter.time("cookie_host_file_300k"))
    std::printf("cookie_host_file_300k_s %.3f\n", *cookies);
  std::printf("json_million_members_s %.3f\n", *members);
  if (auto library = reporter.time("nlohmann_million_members")) {
    std::printf("nlohmann_million_members_s %.3f\n", *library);
    std::printf("ratio_vs_nlohmann json_million_members %.3f\n", *members / *library);
  }
  std::printf("ratio_vs_budget json_million_members %.3f\n", *members / kBudgetSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  setConsoleSink([](std::string_view) {});
  benchmark::RegisterBenchmark("json_million_members", jsonMillionMembers)->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("nlohmann_million_members", nlohmannMillionMembers)->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("cookie_host_file_300k", cookieHostFile)->Unit(benchmark::kSecond);
  runReported(argc, argv, printLines);
  return 0;
}
