// A stand-in for the application library, loaded by the real tillfront in the shell tests.
// Its entry point reports what it was handed and what the shell had set up by then, one
// "key:value" line each on standard output (among them whether the process may dump core), and then marks the
// window (role "stub-ready") so the test knows it ran. Arguments ask it to use the plug-ins:
//   --min-size            window plug-in: minimum size 500 x 500
//   --open-url=<address>  URL-opening plug-in, reports "url:opened" or "url:failed <text>"

#include <gtk/gtk.h>
#include <sys/prctl.h>

#include <cstdio>
#include <string>

#include "platform/plugins/engine_host.h"

namespace {

void report(const std::string& key, const std::string& value) {
  std::printf("%s:%s\n", key.c_str(), value.c_str());
  std::fflush(stdout);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void tillcore_entry_v1(const till::EngineHost* host) {
  report("abi", std::to_string(host->abiVersion));
  report("argc", std::to_string(host->arguments.size()));
  for (const auto& a : host->arguments) report("arg", a);
  report("assets", host->assetsPath);
  report("dumpable", std::to_string(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)));

  for (auto name : {till::kWindowPluginName, till::kFileChooserPluginName, till::kPrintingPluginName,
                    till::kUrlOpenerPluginName}) {
    report("plugin", std::string(name) + (host->registry->plugin(name) ? " registered" : " missing"));
  }

  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(host->view));
  const char* title = gtk_window_get_title(window);
  report("title", title ? title : "(none)");
  GtkWidget* bar = gtk_window_get_titlebar(window);
  if (bar && GTK_IS_HEADER_BAR(bar)) {
    report("titlebar", "header");
    report("header-title", gtk_header_bar_get_title(GTK_HEADER_BAR(bar)));
    report("header-close", gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(bar)) ? "yes" : "no");
    report("header-visible", gtk_widget_get_visible(bar) ? "yes" : "no");
  } else {
    report("titlebar", "none");
  }
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  report("default-size", std::to_string(width) + "x" + std::to_string(height));
  report("icon", gtk_window_get_icon(window) ? "yes" : "no");
  report("view-is-child", gtk_bin_get_child(GTK_BIN(window)) == host->view ? "yes" : "no");
  report("view-focus", gtk_widget_is_focus(host->view) ? "yes" : "no");

  for (const auto& a : host->arguments) {
    if (a == "--min-size") {
      dynamic_cast<till::WindowPlugin&>(*host->registry->plugin(till::kWindowPluginName))
          .setMinimumSize(500, 500);
    } else if (a.rfind("--open-url=", 0) == 0) {
      auto& opener =
          dynamic_cast<till::UrlOpenerPlugin&>(*host->registry->plugin(till::kUrlOpenerPluginName));
      opener.openUrl(a.substr(11), [](till::UrlOpenOutcome outcome) {
        report("url", outcome.opened ? "opened" : "failed " + outcome.message);
      });
    }
  }
  gtk_window_set_role(window, "stub-ready");
}
