#pragma once
// AppStoragePref: the typed settings of the application over two containers of the settings
// file store, shared by every instance:
//   - "customerStorage", the session container: the signed-in user and the store's
//     configuration; erased at logout and at session expiry;
//   - "configurationStorage", the device container: theme, print format, saved printer; it
//     survives logout.
// The session token is not in a container: it lives in the desktop session's Secret Service
// and is held in memory (see platform/secrets/session_token.h).
//
// Readers answer from memory. Setters change memory at once and return without waiting for
// the file. A stored value of the wrong kind makes its reader throw (KvTypeError, or the
// record's DecodingError); nothing is repaired. A file whose values the readers cannot read
// is set aside when it is opened, like a damaged one, and its backup used when that can be.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Models/configuration_model/configuration_model.h"
#include "Models/json_value.h"
#include "Models/login_model/login_model.h"
#include "Models/text_map.h"
#include "platform/async/stream.h"
#include "platform/async/task.h"

namespace till {

class KvContainer;
class KvStore;
class SessionToken;

enum class ThemeMode { system, light, dark };

class AppStoragePref {
 public:
  // Over the process-wide store and token.
  AppStoragePref();
  AppStoragePref(KvStore& store, SessionToken& token);

  // The store's default container, which start-up opens and the application never uses.
  static Task<void> openDefaultContainer();

  // Opens the session container, then the device container, then reads the token once.
  Task<bool> init();
  // Erases the session container and the token; the device container stays. The task ends
  // when the Secret Service has deleted the token; nobody needs to wait for it.
  Task<void> logoutUser();
  // Writes pending settings to their files now (the application closing).
  void flushPending();
  // Told the reason when settings cannot be written (once until a write succeeds again);
  // the changes stay in memory and the next change tries again.
  void onFlushFailure(std::function<void(const std::string& reason)> handler);
  // Why the settings are not being saved now, or nothing while they are (a new listener
  // gets the current value first).
  Stream<std::optional<std::string>>& savingFailure();
  // True once after init could keep neither the session file nor its backup: the saved
  // session is gone, and the cashier is to be told.
  bool takeSessionLost();

  std::string getJWTToken() const;  // empty when none
  Task<void> setJWTToken(std::string token);

  std::string getUserId() const;  // "0" when absent
  void setUserId(std::string id);

  bool isLoggedIn() const;
  void setIsLoggedIn();

  std::optional<LoginPageModel> getUserData() const;
  void setUserData(const std::optional<LoginPageModel>& user);

  std::optional<std::string> getProfilePic() const;
  void setProfilePic(std::string address);

  std::optional<ThemeColors> getThemeColors() const;
  void setThemeColors(const std::optional<ThemeColors>& colors);  // none keeps the old value

  // The stored currency part, or the built-in default (&#8377;, "%s%v", "INR"): also when the
  // stored value is no JSON object or cannot be read as one (one console line for each such
  // value).
  CurrencyDetails getCurrencyData() const;
  // Stores the answer's currency part; an answer without one leaves the stored value as it is.
  void setCurrencyData(const AppConfigurationModel& configuration);

  TextMap getOrderStatuses() const;                               // empty when absent
  void setOrderStatuses(const std::optional<TextMap>& statuses);  // none stores nothing

  std::optional<std::string> getAllowAutoSync() const;
  void setAllowAutoSync(std::string value);

  bool getCentralizeOffline() const;
  void setCentralizedOffline(std::optional<bool> value);  // none stores false

  // "true"/"false" (as bools or texts) store a bool; another text is stored as it is; any
  // other value fails with KvTypeError and stores nothing.
  void setPosScreenLogo(const JsonValue& value);

  std::string getInvoiceEnabled() const;  // empty when absent
  void setInvoiceOptionEnabled(std::string value);

  bool isOpeningDrawerEnabled() const;  // only "enabled"; absent counts as "disabled"
  void setOpeningDrawerEnable(std::optional<std::string> value);  // none stores "disabled"
  // Told each time setOpeningDrawerEnable turns the switch to "enabled" from anything else
  // (a dashboard already open shows the opening-cash prompt then).
  Stream<bool>& openingDrawerEnabled() { return openingDrawerEnabled_; }

  bool isOrderStatusPermissionEnabled() const;  // only "enable"; absent counts as "enable"
  void setOrderStatusPermission(std::optional<std::string> value);  // none stores "enable"

  bool isCounterOpened() const;
  void setCounterStatus();

  bool connectPos() const;
  void setConnectPos();

  std::string getBluetoothDeviceId() const;  // empty when absent
  void setBluetoothDeviceId(std::string id);
  void setBluetoothDeviceName(std::string name);

  ThemeMode getCurrentTheme() const;  // dark only for "dark"
  void setCurrentTheme(ThemeMode mode);

  // The stored format; when absent "Sunmi Printer" if isSunmiSupported, else "A4 Page".
  std::string getPrintFormat() const;
  void setPrintFormat(std::optional<std::string> format);  // none stores "A4 Page"

  bool isSunmiSupported() const;
  void setSunmiSupported();  // stores false

 private:
  KvStore& store_;
  SessionToken& token_;
  KvContainer& session_;
  KvContainer& device_;
  mutable JsonValue reportedCurrency_;  // the unreadable currency value told last
  Stream<bool> openingDrawerEnabled_;
};

// The process-wide settings store, created at first use and never released.
AppStoragePref& appStoragePref();

// Prints "<who>: the stored <what> cannot be read (<reason>); it counts as absent".
void reportUnreadableSetting(std::string_view who, std::string_view what, const std::exception& error);

// For readers that must go on whatever is stored: a setting that cannot be read counts as
// absent (the value given) with one console line; the stored value stays as it is.
template <class Read, class Value = std::invoke_result_t<Read&>>
std::invoke_result_t<Read&> readSettingOrAbsent(std::string_view who, std::string_view what, Read read,
                                                Value absent = {}) {
  try {
    return read();
  } catch (const std::exception& e) {
    reportUnreadableSetting(who, what, e);
    return absent;
  }
}

}  // namespace till
