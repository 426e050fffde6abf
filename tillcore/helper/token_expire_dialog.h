#pragma once
// The session-expired dialog. The REST client's session check calls the handler that
// installTokenExpireDialog() puts in place whenever a 200-299 answer carries "status" 401;
// the dialog shows once at a time over the root navigator, and its one button, "Logout",
// ends the session here without asking the service.

namespace till {

class Navigator;

// Makes the session check show the dialog over the root navigator (navigatorKey) when it is
// mounted. The app frame calls it once at start-up.
void installTokenExpireDialog();

// Shows the dialog over the navigator unless it is already up; returns at once.
void showLogOutDialog(Navigator& navigator);

// Whether the dialog is up.
bool logOutDialogShown();

}  // namespace till
