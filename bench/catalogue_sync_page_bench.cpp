// A sync of the generator's catalogue (250,000 products; the count is the first argument) from
// the loopback store with the "New Sale" page open in a real window, scrolled down as a cashier
// leaves it. The page first syncs the catalogue as it opens, is scrolled 1,500 products down,
// and then a resynchronisation loads the catalogue again: that second sync is measured.
// Run it as the tests run: under Xvfb, in a D-Bus session with an unlocked keyring (the session
// token lives in the secret store), as scripts/lib/in-session sets up.
//
// While the second sync runs, a timer of the highest priority asks for the loop every
// millisecond. The switch is the time from the state that brings the new catalogue to the
// frame that shows it painted; "catalogue_sync_page_switch_frames" is the loop's longest gap
// within it (goal: 3 or less), "catalogue_sync_page_longest_stall_frames" the longest gap
// outside it, from the resync's start to a second after the switch (goal: 1 or less).
// BENCH_LOAD=1 runs the measured sync under a load the bench makes itself (one spinning helper
// process per core). The loop's CPU time over the measured sync is printed beside.

#include <glib.h>
#include <gtkmm.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "AppConfiguration/app_providers.h"
#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "bench_support.h"
#include "fake_store.h"
#include "helper/pos_cookies_manager.h"
#include "platform/async/loop.h"
#include "platform/paths.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_host.h"
#include "quarn/quarn.h"
#include "screens/pos_home_screen/views/home_page_view.h"
#include "screens/pos_home_screen/views/pos_home_screen_view.h"
#include "selling_page_scene.h"
#include "signed_in_till.h"

using namespace till;
using Steady = std::chrono::steady_clock;

namespace {

constexpr std::size_t kScrolledBy = 1500;

std::string readAll(int in) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(in);
  return text;
}

// The loopback store with the generated catalogue, in a process of its own (its memory and its
// CPU are not the till's); writes "<url> <token>\n" to `out` once it listens.
[[noreturn]] void serveStore(int count, int out) {
  fake_store::FakeStore store(fake_store::FakeStore::loadData(fake_store::FakeStore::demoDataPath()));
  fake_store::Json generated = fake_store::FakeStore::generatedCatalogue(count);
  store.data()["products"] = std::move(generated["products"]);
  store.data()["categories"] = std::move(generated["categories"]);
  store.listen();
  const std::string line = store.storeUrl() + " " + store.issueToken("demo") + "\n";
  if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
  close(out);
  for (;;) g_main_context_iteration(nullptr, TRUE);
}

// Every gap of the loop longer than a millisecond while it runs, as a 1 ms timer of the
// highest priority sees them.
class GapLog {
 public:
  struct Gap {
    Steady::time_point from, to;
    double ms() const { return std::chrono::duration<double, std::milli>(to - from).count() - 1.0; }
  };
  GapLog() {
    last_ = Steady::now();
    source_ = g_timeout_add_full(G_PRIORITY_HIGH, 1, &GapLog::turn, this, nullptr);
  }
  ~GapLog() { g_source_remove(source_); }
  GapLog(const GapLog&) = delete;
  GapLog& operator=(const GapLog&) = delete;
  const std::vector<Gap>& gaps() const { return gaps_; }

 private:
  static gboolean turn(gpointer self) {
    auto* log = static_cast<GapLog*>(self);
    const Steady::time_point now = Steady::now();
    if (now - log->last_ > std::chrono::microseconds(1500)) log->gaps_.push_back({log->last_, now});
    log->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  Steady::time_point last_;
  std::vector<Gap> gaps_;
  guint source_ = 0;
};

double cpuMsOfThisThread() {
  struct rusage usage {};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0 +
         usage.ru_stime.tv_usec / 1000.0;
}

using Scene = SellingPageScene;

// Runs the loop until `done` holds, then until a frame of the window has been painted.
void untilPainted(Gtk::Window& window, const std::function<bool()>& done) {
  runUntil(done);
  bool painted = false;
  sigc::connection c = window.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        painted = true;
        return false;
      },
      false);
  window.queue_draw();
  runUntil([&] { return painted; });
  c.disconnect();
}

int runTill(const std::string& url, const std::string& token, std::size_t count) {
  auto app = Gtk::Application::create("org.corvane.bench.syncpage", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  std::shared_ptr<BoxImpl> box = openSignedInTill(url, token);
  GlobalData::internetAvailable = true;

  int result = 0;
  {
    Scene scene;
    spawn(scene.navigator->push("bench"));
    runUntil([&] { return scene.page() != nullptr; });
    PosHomeScreenView& page = *scene.page();
    HomeScreenBloc& bloc = scene.scope.read<HomeScreenBloc>();
    // The first sync, as the page opens on a fresh box.
    untilPainted(scene.window, [&] {
      return !bloc.isFetchingHomeData() && page.products() && page.products()->catalogue()->size() == count &&
             !page.loaderShown();
    });
    // Scrolled down half a view at a time, each step painted, the pages coming as they show.
    HomePageView& view = page.productsView();
    auto adj = view.scroller().get_vadjustment();
    const double target = static_cast<double>(kScrolledBy) / view.columns() * view.rowPitch();
    while (adj->get_value() < target && adj->get_value() + adj->get_page_size() < adj->get_upper()) {
      adj->set_value(adj->get_value() + adj->get_page_size() / 2);
      untilPainted(scene.window, [] { return true; });
    }
    runFor(1000);
    std::printf("scrolled to product %zu (%zu shown, %zu cards alive)\n", view.firstShown(),
                page.products()->size(), view.cardsAlive());

    std::optional<MachineLoad> load;
    if (long helpers = MachineLoad::askedHelpers()) {
      load.emplace(helpers);
      std::printf("under a load of %zu helper processes\n", load->helpers());
    }
    const std::shared_ptr<const StoredCatalogue> before = page.products()->catalogue();
    std::optional<Steady::time_point> switchedAt, paintedAt;
    // After the page's own listener: the page already holds the state when this runs.
    Steady::time_point start;
    Subscription states = bloc.listen([&](const HomeScreenStates& state) {
      if (switchedAt) return;
      if (auto* s = std::get_if<HomeScreenSuccessState>(&state)) {
        if (s->products.catalogue() != before) switchedAt = Steady::now();
      }
    });
    sigc::connection drawn = scene.window.signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          if (switchedAt && !paintedAt) paintedAt = Steady::now();
          return false;
        },
        true);
    Completer<bool> resynced;
    Task<bool> told = resynced.task();
    const double cpuBefore = cpuMsOfThisThread();
    start = Steady::now();
    std::optional<GapLog> gaps(std::in_place);
    bloc.add(FetchHomePageDataEvent{std::move(resynced)});
    runUntil([&] { return told.done() && paintedAt && !bloc.isFetchingHomeData(); });
    runFor(1000);
    const double cpuMs = cpuMsOfThisThread() - cpuBefore;
    const double wallMs = ms(start, Steady::now());
    drawn.disconnect();
    load.reset();
    if (!told.result()) throw std::runtime_error("the store sent no products on the resync");

    double switchMs = 0, otherMs = 0;
    for (const GapLog::Gap& gap : gaps->gaps()) {
      const bool inSwitch = gap.to >= *switchedAt && gap.from <= *paintedAt;
      (inSwitch ? switchMs : otherMs) = std::max(inSwitch ? switchMs : otherMs, gap.ms());
    }
    std::vector<double> longest;
    for (const GapLog::Gap& gap : gaps->gaps()) longest.push_back(gap.ms());
    std::sort(longest.rbegin(), longest.rend());
    longest.resize(std::min<std::size_t>(longest.size(), 6));
    std::printf("catalogue_products %zu, switched to at %.0f ms of the resync, painted %.1f ms after\n",
                page.products()->catalogue()->size(), ms(start, *switchedAt), ms(*switchedAt, *paintedAt));
    std::printf("longest gaps (ms):");
    for (double g : longest) std::printf(" %.1f", g);
    std::printf("\ngaps over a frame (at ms of the resync: ms):");
    for (const GapLog::Gap& gap : gaps->gaps())
      if (gap.ms() > kFrameMs) std::printf(" %.0f: %.1f", ms(start, gap.from), gap.ms());
    std::printf("\nloop_cpu_ms %.0f of %.0f ms\n", cpuMs, wallMs);
    std::printf("memory_after_resync_mb %.1f (peak %.1f)\n", statusKb("VmRSS") / 1024.0,
                statusKb("VmHWM") / 1024.0);
    std::printf("catalogue_sync_page_switch_frames %.2f\n", switchMs / kFrameMs);
    std::printf("catalogue_sync_page_longest_stall_frames %.2f\n", otherMs / kFrameMs);
  }
  setAppBox(nullptr);
  finish(box->close());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 250000;
  if (argc > 1) std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), count);
  // Nothing of GLib runs before the store's process is forked.
  ScratchDir root("syncpagebench");
  int fds[2];
  if (pipe(fds) != 0) return 1;
  const pid_t store = fork();
  if (store == 0) {
    close(fds[0]);
    serveStore(count, fds[1]);
  }
  close(fds[1]);
  const std::string line = readAll(fds[0]);
  const std::size_t blank = line.find(' ');
  int result = 1;
  if (blank == std::string::npos) {
    std::fprintf(stderr, "catalogue_sync_page_bench: the loopback store did not start\n");
  } else {
    sandboxDocuments(root.path());
    try {
      result = runTill(line.substr(0, blank), line.substr(blank + 1, line.size() - blank - 2),
                       static_cast<std::size_t>(count));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "catalogue_sync_page_bench: %s\n", e.what());
    }
  }
  kill(store, SIGTERM);
  waitpid(store, nullptr, 0);
  return result;
}
