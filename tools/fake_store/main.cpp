// fake_store: the loopback stand-in for the store's point-of-sale service.
//   fake_store [--port N] [--demo | --data FILE] [--products N]
// --products replaces the catalogue by N generated products (seeded, the same every run).
// Listens on 127.0.0.1 (port 8089 by default) until interrupted.

#include <glib-unix.h>
#include <glib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "fake_store.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: fake_store [--port N] [--demo | --data FILE] [--products N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8089;
  std::string dataFile;
  // -1 means --products was not given, so --products 0 still replaces the catalogue.
  int generated = -1;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that needs a value but comes last fails the i + 1 test and falls through to
    // usage().
    if (arg == "--port" && i + 1 < argc) {
      std::string text = argv[++i];
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
      // from_chars stops at the first character it can't use, so the end pointer is compared too:
      // "80x" parses as 80 but is refused.
      if (ec != std::errc() || p != text.data() + text.size() || port < 0 || port > 65535) return usage();
    } else if (arg == "--demo") {
      // --demo and --data set the same variable, so the later one on the command line wins.
      dataFile = fake_store::FakeStore::demoDataPath();
    } else if (arg == "--products" && i + 1 < argc) {
      std::string text = argv[++i];
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), generated);
      if (ec != std::errc() || p != text.data() + text.size() || generated < 0) return usage();
    } else if (arg == "--data" && i + 1 < argc) {
      dataFile = argv[++i];
    } else {
      return usage();
    }
  }
  try {
    fake_store::Json data =
        dataFile.empty() ? fake_store::Json::object() : fake_store::FakeStore::loadData(dataFile);
    // Only products and categories are overwritten; whatever else the data file supplied stays.
    if (generated >= 0) {
      fake_store::Json catalogue = fake_store::FakeStore::generatedCatalogue(generated);
      data["products"] = catalogue["products"];
      data["categories"] = catalogue["categories"];
    }
    fake_store::FakeStore store(std::move(data));
    store.listen(port);
    std::printf("fake_store: serving %s\n", store.storeUrl().c_str());
    // Piped stdout is block buffered and the loop below blocks, so without the flush a waiting
    // script would not see the URL.
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto quit = [](gpointer data) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(data));
      return G_SOURCE_REMOVE;
    };
    // GLib runs quit from the main loop, not inside the signal handler, which is why it may call
    // g_main_loop_quit.
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_store: %s\n", e.what());
    return 1;
  }
  return 0;
}
