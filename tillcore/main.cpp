// The library's entry point. The shell's view calls tillcore_entry_v1 once, from the main
// loop, after it has registered the native plug-ins. The command-line arguments are kept
// with the host's other data but nothing reads them.

#include <gtkmm.h>
#include <sys/prctl.h>

#include <stdexcept>

#include "AppConfiguration/app_start_up.h"
#include "platform/async/safe_call.h"
#include "platform/plugins/engine_binding.h"

extern "C" __attribute__((visibility("default"))) void tillcore_entry_v1(const till::EngineHost* host) {
  // Before any secret is read (installation settings, the session token): no core file may
  // keep them, whatever program loaded the library.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  till::safeCall("Start-up", [&] {
    if (host == nullptr || host->abiVersion != till::kEngineAbiVersion || host->view == nullptr) {
      throw std::runtime_error("The shell handed over no usable view");
    }
    // The toolkit's C++ bindings first: everything after builds on them.
    Gtk::Main::init_gtkmm_internals();
    till::installSignalBackstop();
    till::bindEngineHost(*host);
    // The root it makes is never released: the process ends with the window.
    till::spawn(till::startUp(*Glib::wrap(GTK_BIN(host->view)), till::StartUpServices::product()));
  });
}
