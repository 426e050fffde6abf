#pragma once
// The selling page as the page benchmarks open it: a 1100 x 800 window whose navigator shows
// PosHomeScreenView with the app-wide controllers. Needs a display.

#include <gtkmm.h>

#include <memory>

#include "AppConfiguration/app_providers.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_host.h"
#include "screens/pos_home_screen/views/pos_home_screen_view.h"

struct SellingPageScene {
  Gtk::Window window;
  Gtk::Box root;
  std::unique_ptr<till::OverlayHost> host;
  till::ProviderScope scope;
  std::unique_ptr<till::Navigator> navigator;

  SellingPageScene() {
    window.set_default_size(1100, 800);
    window.add(root);
    host = std::make_unique<till::OverlayHost>(root);
    host->overlay().set_hexpand(true);
    host->overlay().set_vexpand(true);
    till::provideAppControllers(scope);
    navigator = std::make_unique<till::Navigator>(*host, scope, [](const till::RouteSettings&) {
      return till::RoutePage{{}, [](till::RouteContext& c) -> std::unique_ptr<Gtk::Widget> {
                               return std::make_unique<till::PosHomeScreenView>(c);
                             }};
    });
    window.show_all();
  }
  till::PosHomeScreenView* page() { return dynamic_cast<till::PosHomeScreenView*>(navigator->topWidget()); }
};
