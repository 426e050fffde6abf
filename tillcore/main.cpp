// The library's entry point. The shell's view calls tillcore_entry_v1 once, from the main
// loop, after it has registered the native plug-ins.

#include <gtkmm.h>

#include <stdexcept>

#include "platform/async/safe_call.h"
#include "platform/plugins/engine_binding.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_host.h"

namespace {

// The app root: the window's layers and the root navigator in the view. Until the start-up
// sequence exists it shows one empty page.
void startAppRoot(Gtk::Bin& view) {
  // Process-wide and never destroyed: the process ends with the window.
  auto* appScope = new till::ProviderScope();
  auto* host = new till::OverlayHost(view);
  auto* navigator = new till::Navigator(
      *host, *appScope,
      [](const till::RouteSettings&) {
        return till::RoutePage{{}, [](till::RouteContext&) {
                                 auto page = std::make_unique<Gtk::Box>();
                                 page->set_name("emptyPage");
                                 return page;
                               }};
      },
      &till::navigatorKey());
  till::spawn(navigator->push("/"));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void tillcore_entry_v1(const till::EngineHost* host) {
  till::safeCall("Start-up", [&] {
    if (host == nullptr || host->abiVersion != till::kEngineAbiVersion || host->view == nullptr) {
      throw std::runtime_error("The shell handed over no usable view");
    }
    Gtk::Main::init_gtkmm_internals();
    till::bindEngineHost(*host);
    startAppRoot(*Glib::wrap(GTK_BIN(host->view)));
  });
}
