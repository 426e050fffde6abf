#include "helper/token_expire_dialog.h"

#include <gtkmm.h>

#include "NetworkManger/api_connection.h"
#include "app_widgets/dialogs.h"
#include "helper/session_end.h"
#include "platform/ui/navigator.h"

namespace till {
namespace {

constexpr const char* kDialogName = "sessionExpiredDialog";
bool gDialogShown = false;
unsigned gDialogGeneration = 0;  // tells one showing of the dialog from the next

// The dialog goes first, then the session ends as after a logout.
void logoutLocally(Navigator& dialogNavigator) {
  gDialogShown = false;
  if (dialogNavigator.topIsModal() && dialogNavigator.topRouteName() == kDialogName) dialogNavigator.pop();
  performLocalLogout();
}

std::unique_ptr<Gtk::Widget> buildDialog(RouteContext& context) {
  Navigator* navigator = &context.navigator();
  AppDialogCard card;
  card.name = kDialogName;
  card.title = "Session Expired";
  card.message = "Your session has expired. Please log in again.";
  card.first = DialogButton{"Logout", [navigator] { logoutLocally(*navigator); }};
  return buildAppDialogCard(card);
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
  // Not dismissible: only "Logout" closes it. Not awaited: the request that met the expired
  // session goes on at once.
  Task<std::any> shown = showAppDialog(navigator, kDialogName, false, &buildDialog);
  // However the dialog goes (also with its navigator), the next expiry may show it again.
  unsigned generation = ++gDialogGeneration;
  shown.whenDone([generation] {
    if (generation == gDialogGeneration) gDialogShown = false;
  });
  spawn(shown);
}

bool logOutDialogShown() { return gDialogShown; }

}  // namespace till
