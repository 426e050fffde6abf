// The generator's catalogue (50,000 products; the count is the first argument) synced from the
// loopback store by the catalogue controller, and then read from the box by a fresh process, as
// a till started offline reads it: the time of each and the memory each process holds when the
// catalogue is shown (and its peak). The store runs in a process of its own, so its memory is
// not counted. Run it as the tests run: the session token lives in the desktop's secret store
// (dbus-run-session with an unlocked gnome-keyring, as scripts/lib/in-session sets up).
// During the sync a timer of the highest priority asks for the loop every millisecond: the
// longest wait between two of its turns is the longest the window would have been frozen,
// printed as "catalogue_sync_longest_stall_frames" (goal: 1 or less). The sync's peak memory
// above what the till held before it is printed beside the answer's bytes (goal: 3 times
// them, plus a few megabytes).
// Then a fresh till syncs again into the box the first sync filled, as a till started the next
// day does: "catalogue_resync_longest_stall_frames" is its longest stall, and
// "catalogue_readback_longest_stall_frames" the offline read's (a suffix "_50k", "_1m" for
// sizes other than 250,000).
// The last line is "ratio sync_memory_vs_box_load <after a sync / after a box load>" (the
// goal: 1.5 or less).
//
// "--shapes" syncs answers of other shapes instead, each from a fresh till (name some to run
// only those), and prints the sync's peak memory above what the till held before it beside
// each answer's bytes, and what it kept after ("catalogue_sync_shape <name> ..."), then
// "catalogue_sync_shape_peak_ratio_<name> <peak above / answer>" on a line of its own (the
// goal: 3 times the answer plus 16 MB, a refused answer its bytes plus 16 MB; kept: twice it
// plus 16 MB): "{}" elements, the smallest products (and the same after one real -0), nesting
// far too deep, products with texts of megabytes, a catalogue of 600 MB, a realistic quarter
// million and its twin with one title "Cable 2-0 m", megabytes of one-digit categories in one
// product or ten, a field of [1,1,...], a 10-million-digit price or id, megabytes of one key
// repeated, an id list answer of [] elements, titles whose lower case is longer (U+023A), and
// title, SKU and slug of 1.3 MB each.

#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "bench_support.h"
#include "fake_store.h"
#include "helper/pos_cookies_manager.h"
#include "platform/paths.h"
#include "quarn/quarn.h"
#include "screens/pos_home_screen/Bloc/home_screen_bloc.h"
#include "screens/pos_home_screen/Bloc/home_screen_repo.h"
#include "signed_in_till.h"

using namespace till;
using Steady = std::chrono::steady_clock;

namespace {

constexpr double kGoal = 1.5;

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMb(const std::string& field) { return static_cast<double>(statusKb(field)) / 1024.0; }

// An answer of about `megabytes` of the named shape ("" for none).
std::string shapedAnswer(const std::string& shape, std::size_t megabytes) {
  const std::size_t bytes = megabytes << 20;
  std::string text = "[";
  auto element = [&](const std::string& e) {
    if (text.size() > 1) text += ',';
    text += e;
  };
  // `count` elements of `item` joined by commas.
  auto repeated = [](const std::string& item, std::size_t count) {
    std::string list;
    list.reserve(count * (item.size() + 1));
    for (std::size_t i = 0; i < count; ++i) {
      if (i) list += ',';
      list += item;
    }
    return list;
  };
  if (shape == "empties") {
    while (text.size() < bytes) element("{}");
  } else if (shape == "tiny") {
    for (int id = 1; text.size() < bytes; ++id) element("{\"product_id\":" + std::to_string(id) + "}");
  } else if (shape == "minus_zero_tiny") {
    // The smallest products after one real -0.
    element("{\"product_id\":1,\"price\":-0}");
    for (int id = 2; text.size() < bytes; ++id) element("{\"product_id\":" + std::to_string(id) + "}");
  } else if (shape == "deep") {
    const std::size_t depth = bytes / 2;
    element("{\"product_id\":1,\"variations\":" + std::string(depth, '[') + std::string(depth, ']') + "}");
  } else if (shape == "long_texts") {
    const std::string title(4 << 20, 'x');
    for (int id = 1; text.size() < bytes; ++id)
      element("{\"product_id\":" + std::to_string(id) + ",\"title\":\"" + title + "\",\"sku\":\"s\"}");
  } else if (shape == "categories_one") {
    element("{\"product_id\":1,\"categories\":[" + repeated("1", bytes / 2) + "]}");
  } else if (shape == "categories_ten") {
    for (int id = 1; id <= 10; ++id)
      element("{\"product_id\":" + std::to_string(id) + ",\"categories\":[" + repeated("1", bytes / 20) +
              "]}");
  } else if (shape == "ones_field") {
    element("{\"product_id\":1,\"variations\":[" + repeated("1", bytes / 2) + "]}");
  } else if (shape == "long_price") {
    element("{\"product_id\":1,\"price\":" + std::string(bytes, '7') + "}");
  } else if (shape == "long_id") {
    element("{\"product_id\":" + std::string(bytes, '7') + "}");
  } else if (shape == "repeated_keys") {
    element("{\"product_id\":1," + repeated("\"title\":\"t\"", bytes / 12) + "}");
  } else if (shape == "ids_empties") {
    // The answer to the id list request, not to the catalogue's.
    return "[" + repeated("[]", bytes / 3) + "]";
  } else if (shape == "lower_longer") {
    // U+023A, whose lower case (U+2C65) takes a byte more.
    std::string title;
    for (std::size_t i = 0; i < (2 << 20); ++i) title += "\xC8\xBA";
    for (int id = 1; text.size() < bytes; ++id)
      element("{\"product_id\":" + std::to_string(id) + ",\"title\":\"" + title + "\"}");
  } else if (shape == "three_texts") {
    const std::string t(1300 << 10, 'x');
    for (int id = 1; text.size() < bytes; ++id)
      element("{\"product_id\":" + std::to_string(id) + ",\"title\":\"" + t + "\",\"sku\":\"" + t +
              "\",\"slug\":\"" + t + "\"}");
  } else if (shape == "twin_250k" || shape == "cable_250k") {
    // A realistic catalogue, and the same with one product whose title holds "-0".
    fake_store::Json products = fake_store::FakeStore::generatedCatalogue(250000)["products"];
    if (shape == "cable_250k") products[125000]["title"] = "Cable 2-0 m";
    return products.dump();
  } else {
    return "";
  }
  return text + "]";
}

// Runs the loopback store with the generated catalogue (or, for a shape, its answer to the
// catalogue request); writes "<port> <token> <answer bytes>\n" to `out` once it listens and
// serves until it is ended.
[[noreturn]] void serveStore(int count, int out, const std::string& shape = "", std::size_t megabytes = 0) {
  fake_store::FakeStore store(fake_store::FakeStore::loadData(fake_store::FakeStore::demoDataPath()));
  std::string shaped = shapedAnswer(shape, megabytes);
  store.data()["products"] =
      std::move(fake_store::FakeStore::generatedCatalogue(shaped.empty() ? count : 10)["products"]);
  std::size_t answerBytes = shaped.size();
  if (shaped.empty()) {
    answerBytes = store.data()["products"].dump().size();
  } else {
    store.scriptNext(shape == "ids_empties" ? "get-products-id" : "get-products",
                     fake_store::ScriptedAnswer{200, "application/json", std::move(shaped), {}});
  }
  store.listen();
  const std::string line =
      store.storeUrl() + " " + store.issueToken("demo") + " " + std::to_string(answerBytes) + "\n";
  if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
  close(out);
  for (;;) g_main_context_iteration(nullptr, TRUE);
}

struct Measured {
  double seconds = 0;
  double residentMb = 0;
  double peakMb = 0;
  double beforeMb = 0;  // resident when the load began
  double longestStallMs = 0;
  std::size_t products = 0;
};

// The longest wait between two turns of a 1 ms timer of the highest priority while it runs.
class StallWatch {
 public:
  StallWatch() {
    last_ = Steady::now();
    source_ = g_timeout_add_full(G_PRIORITY_HIGH, 1, &StallWatch::turn, this, nullptr);
  }
  ~StallWatch() { g_source_remove(source_); }
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;
  double longestMs() const { return longest_; }

 private:
  static gboolean turn(gpointer self) {
    auto* w = static_cast<StallWatch*>(self);
    const Steady::time_point now = Steady::now();
    w->longest_ =
        std::max(w->longest_, std::chrono::duration<double, std::milli>(now - w->last_).count() - 1.0);
    w->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  Steady::time_point last_;
  double longest_ = 0;
  guint source_ = 0;
};

// One till process: opens the box, loads the catalogue (online: from the store) and reports
// when the first page is there.
[[noreturn]] void loadCatalogue(bool online, const std::string& storeUrl, const std::string& token, int out) {
  const Steady::time_point start = Steady::now();
  std::shared_ptr<BoxImpl> box = openSignedInTill(storeUrl, token);
  GlobalData::internetAvailable = online;
  Measured m;
  m.beforeMb = statusMb("VmRSS");
  {
    StallWatch watch;
    HomeScreenBloc bloc(std::make_shared<HomeScreenRepoMain>());
    std::optional<ProductList> shown;
    Subscription states = bloc.listen([&](const HomeScreenStates& state) {
      if (auto* s = std::get_if<HomeScreenSuccessState>(&state)) shown = s->products;
    });
    bloc.add(FetchHomePageDataEvent{});
    while (!shown || bloc.isFetchingHomeData()) g_main_context_iteration(nullptr, TRUE);
    m.seconds = std::chrono::duration<double>(Steady::now() - start).count();
    m.products = shown->catalogue()->size();
    m.residentMb = statusMb("VmRSS");
    m.peakMb = statusMb("VmHWM");
    m.longestStallMs = watch.longestMs();
  }
  setAppBox(nullptr);
  finish(box->close());
  const std::string line = std::to_string(m.seconds) + " " + std::to_string(m.residentMb) + " " +
                           std::to_string(m.peakMb) + " " + std::to_string(m.products) + " " +
                           std::to_string(m.beforeMb) + " " + std::to_string(m.longestStallMs) + "\n";
  if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
  _exit(0);
}

std::string readAll(int in) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(in);
  return text;
}

Measured runTill(bool online, const std::string& storeUrl, const std::string& token) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    loadCatalogue(online, storeUrl, token, fds[1]);
  }
  close(fds[1]);
  const std::string line = readAll(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Measured m;
  if (std::sscanf(line.c_str(), "%lf %lf %lf %zu %lf %lf", &m.seconds, &m.residentMb, &m.peakMb, &m.products,
                  &m.beforeMb, &m.longestStallMs) != 6)
    throw std::runtime_error(online ? "the sync did not finish" : "the box load did not finish");
  return m;
}

// The till's folders under root: its documents and its configuration.
void useScratch(const ScratchDir& root) {
  std::filesystem::create_directories(root.path() + "/Documents");
  std::filesystem::create_directories(root.path() + "/config");
  {
    std::ofstream dirs(root.path() + "/config/user-dirs.dirs");
    dirs << "XDG_DOCUMENTS_DIR=\"" << root.path() << "/Documents\"\n";
  }
  setenv("XDG_CONFIG_HOME", (root.path() + "/config").c_str(), 1);
}

// A store serving one shape of answer: its address, token and answer bytes.
struct ShapedStore {
  pid_t pid = 0;
  std::string url, token;
  double answerMb = 0;
};

ShapedStore startStore(int count, const std::string& shape, std::size_t megabytes) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  ShapedStore s;
  s.pid = fork();
  if (s.pid == 0) {
    close(fds[0]);
    serveStore(count, fds[1], shape, megabytes);
  }
  close(fds[1]);
  const std::string line = readAll(fds[0]);
  const std::size_t blank = line.find(' ');
  const std::size_t second = line.find(' ', blank + 1);
  if (blank == std::string::npos || second == std::string::npos)
    throw std::runtime_error("the loopback store did not start");
  s.url = line.substr(0, blank);
  s.token = line.substr(blank + 1, second - blank - 1);
  std::size_t answerBytes = 0;
  std::from_chars(line.data() + second + 1, line.data() + line.size(), answerBytes);
  s.answerMb = static_cast<double>(answerBytes) / 1048576.0;
  return s;
}

int runShapes(int argc, char** argv) {
  ScratchDir root("cataloguebench");
  useScratch(root);
  const struct {
    const char* name;
    int count;  // products of a generated catalogue, for no shape
    std::size_t megabytes;
  } shapes[] = {
      {"empties", 0, 10},        {"tiny", 0, 30},
      {"deep", 0, 10},           {"long_texts", 0, 100},
      {"catalogue", 1000000, 0}, {"twin_250k", 0, 0},
      {"cable_250k", 0, 0},      {"minus_zero_tiny", 0, 40},
      {"categories_one", 0, 40}, {"categories_ten", 0, 40},
      {"ones_field", 0, 40},     {"long_price", 0, 10},
      {"long_id", 0, 10},        {"repeated_keys", 0, 10},
      {"ids_empties", 0, 10},    {"lower_longer", 0, 40},
      {"three_texts", 0, 40},
  };
  // Only the named shapes, when some are named.
  std::vector<std::string> only(argv + 2, argv + argc);
  int result = 0;
  for (const auto& shape : shapes) {
    if (!only.empty() && std::find(only.begin(), only.end(), shape.name) == only.end()) continue;
    // Each from a box of its own.
    std::filesystem::remove_all(root.path() + "/Documents");
    std::filesystem::create_directories(root.path() + "/Documents");
    ShapedStore store;
    try {
      store = startStore(shape.count, shape.name, shape.megabytes);
      const Measured sync = runTill(true, store.url, store.token);
      const double above = sync.peakMb - sync.beforeMb;
      const double kept = sync.residentMb - sync.beforeMb;
      // A refused answer may cost its bytes, a kept one three times them; 16 MB beside either.
      const double allowed = sync.products > 0 ? 3 * store.answerMb + 16 : store.answerMb + 16;
      std::printf(
          "catalogue_sync_shape %s: %.1f MB answer, %zu products kept; peak %.1f MB above the %.1f before "
          "(allowed %.1f), %.1f MB kept after (allowed %.1f); longest stall %.2f frames\n",
          shape.name, store.answerMb, sync.products, above, sync.beforeMb, allowed, kept,
          2 * store.answerMb + 16, sync.longestStallMs / kFrameMs);
      std::printf("catalogue_sync_shape_peak_ratio_%s %.2f\n", shape.name, above / store.answerMb);
      std::fflush(stdout);  // before the next fork
    } catch (const std::exception& e) {
      std::fprintf(stderr, "catalogue_sync_bench %s: %s\n", shape.name, e.what());
      result = 1;
    }
    if (store.pid > 0) {
      kill(store.pid, SIGTERM);
      waitpid(store.pid, nullptr, 0);
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 50000;
  // Nothing of GLib runs before the processes are forked.
  if (argc > 1 && std::string(argv[1]) == "--shapes") return runShapes(argc, argv);
  if (argc > 1) std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), count);
  ScratchDir root("cataloguebench");
  useScratch(root);
  int result = 0;
  ShapedStore store;
  try {
    store = startStore(count, "", 0);
    const double answerMb = store.answerMb;
    const Measured sync = runTill(true, store.url, store.token);
    const Measured box = runTill(false, store.url, store.token);
    // A till started again syncs into the box the first sync filled (yesterday's catalogue).
    const Measured resync = runTill(true, store.url, store.token);
    const std::string size = count == 250000    ? ""
                             : count == 50000   ? "_50k"
                             : count == 1000000 ? "_1m"
                                                : "_" + std::to_string(count);
    std::printf("catalogue_products %zu (synced) %zu (from the box)\n", sync.products, box.products);
    std::printf("catalogue_sync_s %.2f catalogue_box_load_s %.2f\n", sync.seconds, box.seconds);
    std::printf("memory_after_sync_mb %.1f (peak %.1f)\n", sync.residentMb, sync.peakMb);
    std::printf("catalogue_sync_longest_stall_frames %.2f (%.1f ms; goal <= 1)\n",
                sync.longestStallMs / kFrameMs, sync.longestStallMs);
    std::printf("catalogue_resync_longest_stall_frames%s %.2f (%.1f ms; %.2f s)\n", size.c_str(),
                resync.longestStallMs / kFrameMs, resync.longestStallMs, resync.seconds);
    std::printf("catalogue_readback_longest_stall_frames%s %.2f (%.1f ms)\n", size.c_str(),
                box.longestStallMs / kFrameMs, box.longestStallMs);
    std::printf(
        "catalogue_sync_peak_mb %.1f above the %.1f before, for an answer of %.1f MB: %.2f times it\n",
        sync.peakMb - sync.beforeMb, sync.beforeMb, answerMb, (sync.peakMb - sync.beforeMb) / answerMb);
    std::printf("memory_after_box_load_mb %.1f (peak %.1f)\n", box.residentMb, box.peakMb);
    std::printf("ratio sync_memory_vs_box_load %.2f (goal <= %.1f)\n", sync.residentMb / box.residentMb,
                kGoal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "catalogue_sync_bench: %s\n", e.what());
    result = 1;
  }
  if (store.pid > 0) {
    kill(store.pid, SIGTERM);
    waitpid(store.pid, nullptr, 0);
  }
  return result;
}
