#include "helper/token_expire_dialog.h"

#include <gtkmm.h>

#include "Database/app_storage.h"
#include "NetworkManger/api_connection.h"
#include "helper/app_buttons.h"
#include "helper/pos_cookies_manager.h"
#include "platform/ui/navigator.h"

namespace till {
namespace {

constexpr const char* kDialogName = "sessionExpiredDialog";
bool gDialogShown = false;
unsigned gDialogGeneration = 0;  // tells one showing of the dialog from the next

// Ends the session locally, in this order: the dialog goes, the session settings and the
// token are erased, the cookie jar starts afresh, and the sign-in page replaces the top page.
void logoutLocally(Navigator& dialogNavigator) {
  gDialogShown = false;
  if (dialogNavigator.topIsModal() && dialogNavigator.topRouteName() == kDialogName) dialogNavigator.pop();
  spawn(AppStoragePref().logoutUser());
  PosCookies::cookie().refreshCookies();
  if (navigatorKey().mounted()) spawn(navigatorKey().currentState()->replace("/login"));
}

std::unique_ptr<Gtk::Widget> buildDialog(RouteContext& context) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_name(kDialogName);
  box->set_border_width(20);
  box->set_size_request(320, -1);

  auto* title = Gtk::make_managed<Gtk::Label>("Session Expired");
  title->set_name("sessionExpiredTitle");
  title->set_xalign(0);
  title->get_style_context()->add_class("title-large");
  auto* content = Gtk::make_managed<Gtk::Label>("Your session has expired. Please log in again.");
  content->set_name("sessionExpiredContent");
  content->set_xalign(0);
  content->set_line_wrap(true);
  Navigator* navigator = &context.navigator();
  Gtk::Box* actions = BottomPairButtons(
      "Logout", std::nullopt, [navigator] { logoutLocally(*navigator); }, {}, 0);

  box->pack_start(*title, false, false);
  box->pack_start(*content, false, false);
  box->pack_start(*actions, false, false);
  box->show_all();
  return box;
}

}  // namespace

void installTokenExpireDialog() {
  setSessionExpiredHandler([] {
    if (navigatorKey().mounted()) showLogOutDialog(*navigatorKey().currentState());
  });
}

void showLogOutDialog(Navigator& navigator) {
  if (gDialogShown) return;
  gDialogShown = true;
  ModalOptions options;
  options.kind = ModalKind::Dialog;
  options.barrierDismissible = false;  // only "Logout" closes it
  options.name = kDialogName;
  // Not awaited: the request that met the expired session goes on at once.
  Task<std::any> shown = navigator.showModal(&buildDialog, options);
  // However the dialog goes (also with its navigator), the next expiry may show it again.
  unsigned generation = ++gDialogGeneration;
  shown.whenDone([generation] {
    if (generation == gDialogGeneration) gDialogShown = false;
  });
  spawn(shown);
}

bool logOutDialogShown() { return gDialogShown; }

}  // namespace till
