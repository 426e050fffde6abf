#pragma once
// Start-up: the process-wide services in their fixed order, then the app root in the view.
// Each step but two waits for the one before: the window requests and the cookie jar are
// started and left to finish on their own.
//
//   1 the toolkit (the entry point's part)  2 window: minimum 500 × 500, full screen off
//   3 online or offline, and the listener  4 the settings store's default container
//   5 "customerStorage", "configurationStorage" and the session token
//   6 the record store in the documents directory  7 the box "MyBox" into appBox
//   8 the cookie jar  9 the stored server colours or the built-in theme  10 the app root

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "quarn/src/backend/vm/tail_repair.h"

namespace till {

class AddProviders;
class AppStoragePref;
class KvStore;
class QuarnImpl;
class SessionToken;

// What start-up brings up. product() gives the process-wide services; tests give fresh
// stores in a temporary documents folder and fakes for the slow parts.
struct StartUpServices {
  KvStore* store = nullptr;       // the settings file store
  SessionToken* token = nullptr;  // the session token in the secret store
  // What the root and the rest of the run read: a settings store over the same containers
  // as the one initSettings fills.
  AppStoragePref* settings = nullptr;
  QuarnImpl* quarn = nullptr;                               // the record-store engine
  std::function<Task<void>()> trackNetwork;                 // watched from the start
  std::function<Task<void>()> openDefaultContainer;         // the settings file
  std::function<Task<void>(AppStoragePref&)> initSettings;  // start-up's own settings object
  std::function<Task<void>()> initCookies;                  // not waited for

  static StartUpServices product();
};

// Runs the steps and hands back the root. A failed step is written to the console and shown
// in the view instead of the root (the window is neither empty nor dead); the task then ends
// with null. The root is the caller's: the product keeps it for the whole run.
Task<AddProviders*> startUp(Gtk::Bin& view, StartUpServices services);

// The notice shown when opening the box cut more than a torn last frame off its file.
std::optional<std::string> tailRepairNotice(const std::optional<TailRepair>& repair);

// The text shown for a record store that cannot be opened: another instance holds its lock,
// or its files cannot be read.
std::string boxFailureMessage(const std::exception_ptr& error, const std::string& directory);

}  // namespace till
