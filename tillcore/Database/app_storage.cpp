/*
 * Maps typed getters and setters onto named keys of two key-value containers, with the session
 * token kept apart from both. init opens the containers and hands each a check of the file's
 * contents; those checks use the same record decoders as the getters, so the two sides have to
 * change together. After that, getters read the containers and supply a default for an absent key.
 * Most let a value of the wrong kind throw, while the currency getter falls back to a built-in
 * value, because prices depend on it.
 */
#include "Database/app_storage.h"

#include <nlohmann/json.hpp>

#include "platform/console.h"
#include "platform/json_text.h"
#include "platform/kvstore/kv_store.h"
#include "platform/secrets/session_token.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSessionContainer = "customerStorage";
constexpr const char* kDeviceContainer = "configurationStorage";
constexpr const char* kDefaultContainer = "appStorage";

// Builds the error and leaves the throwing to the caller. A number stored under userData gives:
// The setting "userData" holds a number, not a map.
KvTypeError notA(const char* key, const char* wanted, const Json& got) {
  return KvTypeError(std::string("The setting \"") + key + "\" holds a " + got.type_name() + ", not " +
                     wanted);
}

// A stored JSON text that must decode to an object.
Json decodeObjectText(const char* key, const std::string& text) {
  Json value = parseJsonText(text);
  // Text can be valid JSON and still be refused: "[1]" and "null" both parse, but the records are
  // decoded from objects only.
  if (!value.is_object()) throw notA(key, "the JSON text of a map", value);
  return value;
}

enum class Kind { text, boolean, textOrBool };
struct KeyKind {
  const char* key;
  Kind kind;
};

// Each kind has to match the way the key's getter reads it. A text or boolean key missing from
// this table passes the opening check with any value, and the mismatch shows only when its getter
// throws. userData and orderStatuses hold objects, so sessionReadable checks them itself.
constexpr KeyKind kSessionKinds[] = {
    {"userId", Kind::text},
    {"isLogin", Kind::boolean},
    {"profilePic", Kind::text},
    {"theme_colors_storage", Kind::text},
    {"currencyData", Kind::text},
    {"autoSync", Kind::text},
    {"centralizeOffline", Kind::boolean},
    {"posScreenLogo", Kind::textOrBool},
    {"posInvoiceOptionEnabled", Kind::text},
    {"openingDrawerEnable", Kind::text},
    {"orderStatusPermission", Kind::text},
    {"counterStatus", Kind::boolean},
    {"posConnectStatus", Kind::boolean},
};
constexpr KeyKind kDeviceKinds[] = {
    {"bluetoothDeviceId", Kind::text}, {"bluetoothDeviceName", Kind::text}, {"currentTheme", Kind::text},
    {"printFormat", Kind::text},       {"sunmiSupported", Kind::boolean},
};

template <std::size_t N>
bool kindsFit(const Json& contents, const KeyKind (&kinds)[N]) {
  for (const KeyKind& k : kinds) {
    auto it = contents.find(k.key);
    // Absent and null both pass, because a setting that was never stored is no damage.
    if (it == contents.end() || it->is_null()) continue;
    // The first half admits a string for every kind but boolean, the second a bool for every kind
    // but text. textOrBool is neither of these, so it passes both ways; a number fails under all
    // three kinds.
    const bool fits =
        (k.kind != Kind::boolean && it->is_string()) || (k.kind != Kind::text && it->is_boolean());
    if (!fits) return false;
  }
  return true;
}

// A file whose settings the readers cannot read counts as damaged when it is opened, so a
// good backup is not given up for it (and start-up does not fail on it).
bool sessionReadable(const Json& contents) {
  if (!kindsFit(contents, kSessionKinds)) return false;
  try {
    if (auto it = contents.find("userData"); it != contents.end() && !it->is_null()) {
      if (!it->is_object()) return false;
      // The decoded record is thrown away: what counts is whether decoding throws, which the catch
      // below turns into "not readable".
      LoginPageModel::fromJson(*it);
    }
    // The same two conditions under which getOrderStatuses throws: the value is no object, or one
    // of its labels is no text.
    if (auto it = contents.find("orderStatuses"); it != contents.end() && !it->is_null()) {
      if (!it->is_object()) return false;
      for (const auto& label : *it)
        if (!label.is_string()) return false;
    }
    if (auto it = contents.find("theme_colors_storage"); it != contents.end() && it->is_string())
      ThemeColors::fromJson(decodeObjectText("theme_colors_storage", it->get<std::string>()));
    // A currency text that does not decode refuses the whole session file here, although
    // getCurrencyData would only fall back to its default.
    if (auto it = contents.find("currencyData"); it != contents.end() && it->is_string())
      CurrencyDetails::fromJson(decodeObjectText("currencyData", it->get<std::string>()));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool deviceReadable(const Json& contents) { return kindsFit(contents, kDeviceKinds); }

}  // namespace

AppStoragePref::AppStoragePref() : AppStoragePref(KvStore::shared(), SessionToken::shared()) {}

// The containers are fetched here, before init opens them, and everything is held by reference, so
// the store and the token must outlive this object.
AppStoragePref::AppStoragePref(KvStore& store, SessionToken& token)
    : store_(store),
      token_(token),
      session_(store.container(kSessionContainer)),
      device_(store.container(kDeviceContainer)) {}

AppStoragePref& appStoragePref() {
  static AppStoragePref* instance = new AppStoragePref();
  return *instance;
}

void reportUnreadableSetting(std::string_view who, std::string_view what, const std::exception& error) {
  consoleLine(std::string(who) + ": the stored " + std::string(what) + " cannot be read (" + error.what() +
              "); it counts as absent");
}

Task<void> AppStoragePref::openDefaultContainer() { return KvStore::shared().open(kDefaultContainer); }

// The steps run strictly one after another. The result is always true, so it says no more than
// that none of them threw.
Task<bool> AppStoragePref::init() {
  co_await store_.open(kSessionContainer, sessionReadable);
  co_await store_.open(kDeviceContainer, deviceReadable);
  co_await token_.load();
  co_return true;
}

// Not a coroutine: the session container is erased before the task is handed back, so isLoggedIn
// answers false at once, whether or not the caller awaits the token's removal.
Task<void> AppStoragePref::logoutUser() {
  session_.erase();
  return token_.clear();
}

void AppStoragePref::flushPending() { store_.flushPending(); }

void AppStoragePref::onFlushFailure(std::function<void(const std::string& reason)> handler) {
  store_.setFlushFailureHandler(std::move(handler));
}

Stream<std::optional<std::string>>& AppStoragePref::savingFailure() { return store_.saveFailure(); }

bool AppStoragePref::takeSessionLost() { return session_.takeLostOnOpen(); }

// ---- session token

std::string AppStoragePref::getJWTToken() const { return token_.value(); }
Task<void> AppStoragePref::setJWTToken(std::string token) { return token_.set(std::move(token)); }

// ---- session container

std::string AppStoragePref::getUserId() const { return session_.readText("userId").value_or("0"); }
void AppStoragePref::setUserId(std::string id) { session_.write("userId", std::move(id)); }

bool AppStoragePref::isLoggedIn() const { return session_.readBool("isLogin").value_or(false); }
// No setter writes false. The flag goes away when logoutUser erases the session container, and the
// same holds for counterStatus and posConnectStatus.
void AppStoragePref::setIsLoggedIn() { session_.write("isLogin", true); }

std::optional<LoginPageModel> AppStoragePref::getUserData() const {
  const Json& v = session_.read("userData");
  if (v.is_null()) return std::nullopt;
  if (!v.is_object()) throw notA("userData", "a map", v);
  return LoginPageModel::fromJson(v);
}

void AppStoragePref::setUserData(const std::optional<LoginPageModel>& user) {
  // No user is stored as a JSON null, which getUserData reads as absent and the opening check
  // accepts.
  session_.write("userData", user ? user->toJson() : Json());
}

std::optional<std::string> AppStoragePref::getProfilePic() const { return session_.readText("profilePic"); }
void AppStoragePref::setProfilePic(std::string address) { session_.write("profilePic", std::move(address)); }

std::optional<ThemeColors> AppStoragePref::getThemeColors() const {
  const Json& v = session_.read("theme_colors_storage");
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw notA("theme_colors_storage", "a text", v);
  // The colours are stored as JSON text inside the container, not as an object, so they need a
  // second decoding here.
  return ThemeColors::fromJson(decodeObjectText("theme_colors_storage", v.get<std::string>()));
}

void AppStoragePref::setThemeColors(const std::optional<ThemeColors>& colors) {
  if (!colors) return;
  session_.write("theme_colors_storage", toJsonText(colors->toJson()));
}

CurrencyDetails AppStoragePref::getCurrencyData() const {
  // Prices and receipts must go on whatever is stored: anything unreadable counts as absent,
  // told once for each stored value (prices read it many times a screen).
  const Json& v = session_.read("currencyData");
  if (v.is_null()) return CurrencyDetails::builtInDefault();
  try {
    if (!v.is_string()) throw notA("currencyData", "a text", v);
    return CurrencyDetails::fromJson(decodeObjectText("currencyData", v.get<std::string>()));
  } catch (const std::exception& e) {
    // Only the value told last is remembered. The same bad value read fifty times prints one line;
    // bad value A, then B, then A again prints three.
    if (!(reportedCurrency_ == JsonValue(v))) {
      reportedCurrency_ = JsonValue(v);
      reportUnreadableSetting("getCurrencyData", "currency configuration", e);
    }
    return CurrencyDetails::builtInDefault();
  }
}

void AppStoragePref::setCurrencyData(const AppConfigurationModel& configuration) {
  // Storing "null" here would make every later read fail: keep what is there.
  if (!configuration.apifScript) return;
  std::string text = toJsonText(configuration.apifScript->toJson());
  // The currency part only: the signed-in user's record stays off the console.
  Json currency = parseJsonText(text);
  // Only this parsed copy loses the member; the text written below was made earlier and stays
  // complete.
  currency.erase("logged_in");
  consoleLine("set currency data: " + toJsonText(currency));
  session_.write("currencyData", std::move(text));
}

TextMap AppStoragePref::getOrderStatuses() const {
  const Json& v = session_.read("orderStatuses");
  TextMap statuses;
  if (v.is_null()) return statuses;
  if (!v.is_object()) throw notA("orderStatuses", "a map", v);
  // The keys of a decoded object are unique already: appended, not searched for.
  statuses.entries.reserve(v.size());
  for (auto it = v.begin(); it != v.end(); ++it) {
    // One label that is no text refuses the whole map, so callers never get a partial list.
    if (!it->is_string()) throw notA("orderStatuses", "a map of texts", v);
    statuses.entries.emplace_back(it.key(), it->get<std::string>());
  }
  return statuses;
}

void AppStoragePref::setOrderStatuses(const std::optional<TextMap>& statuses) {
  if (!statuses) return;
  Json map = Json::object();
  // A map's keys are unique: appended in order, not searched for on every insert.
  auto& members = map.get_ref<Json::object_t&>();
  members.reserve(statuses->entries.size());
  for (const auto& [slug, label] : statuses->entries) members.emplace_back(slug, label);
  session_.write("orderStatuses", std::move(map));
}

std::optional<std::string> AppStoragePref::getAllowAutoSync() const { return session_.readText("autoSync"); }
void AppStoragePref::setAllowAutoSync(std::string value) { session_.write("autoSync", std::move(value)); }

bool AppStoragePref::getCentralizeOffline() const {
  return session_.readBool("centralizeOffline").value_or(false);
}
void AppStoragePref::setCentralizedOffline(std::optional<bool> value) {
  session_.write("centralizeOffline", value.value_or(false));
}

void AppStoragePref::setPosScreenLogo(const JsonValue& value) {
  std::string form = value.textForm();
  // The forms are compared before the kind, so the bool true and the text "true" both store a
  // bool. A value that is neither bool nor text, such as a number, reaches the throw with nothing
  // written.
  if (form == "true") {
    session_.write("posScreenLogo", true);
  } else if (form == "false") {
    session_.write("posScreenLogo", false);
  } else if (value.isString()) {
    session_.write("posScreenLogo", *value.asString());
  } else {
    throw notA("posScreenLogo", "a bool or a text", value.json());
  }
}

std::string AppStoragePref::getInvoiceEnabled() const {
  return session_.readText("posInvoiceOptionEnabled").value_or("");
}
void AppStoragePref::setInvoiceOptionEnabled(std::string value) {
  session_.write("posInvoiceOptionEnabled", std::move(value));
}

bool AppStoragePref::isOpeningDrawerEnabled() const {
  // The match is exact: "Enabled" or "enable" counts as off.
  return session_.readText("openingDrawerEnable").value_or("disabled") == "enabled";
}
void AppStoragePref::setOpeningDrawerEnable(std::optional<std::string> value) {
  // Read before the write, to detect a change. An unreadable old value counts as off, so it cannot
  // stop the new one from being stored.
  const bool before = readSettingOrAbsent(
      "Settings", "opening drawer switch", [this] { return isOpeningDrawerEnabled(); }, false);
  session_.write("openingDrawerEnable", value.value_or("disabled"));
  // Listeners hear only the switch from off to on: absent to "enabled" is told, "enabled" to
  // "enabled" is not. The second read sees the value just written, because writes reach memory at
  // once.
  if (!before && isOpeningDrawerEnabled()) openingDrawerEnabled_.add(true);
}

bool AppStoragePref::isOrderStatusPermissionEnabled() const {
  // This switch uses "enable", not the "enabled" of the opening drawer, and is on when absent.
  // Storing "enabled" here would turn it off.
  return session_.readText("orderStatusPermission").value_or("enable") == "enable";
}
void AppStoragePref::setOrderStatusPermission(std::optional<std::string> value) {
  session_.write("orderStatusPermission", value.value_or("enable"));
}

bool AppStoragePref::isCounterOpened() const { return session_.readBool("counterStatus").value_or(false); }
void AppStoragePref::setCounterStatus() { session_.write("counterStatus", true); }

bool AppStoragePref::connectPos() const { return session_.readBool("posConnectStatus").value_or(false); }
void AppStoragePref::setConnectPos() {
  consoleLine("set posConnectStatus: true");
  session_.write("posConnectStatus", true);
}

// ---- device container

std::string AppStoragePref::getBluetoothDeviceId() const {
  return device_.readText("bluetoothDeviceId").value_or("");
}
void AppStoragePref::setBluetoothDeviceId(std::string id) {
  device_.write("bluetoothDeviceId", std::move(id));
}
void AppStoragePref::setBluetoothDeviceName(std::string name) {
  device_.write("bluetoothDeviceName", std::move(name));
}

ThemeMode AppStoragePref::getCurrentTheme() const {
  // An absent theme is an empty optional, which equals no text, so it gives light.
  return device_.readText("currentTheme") == "dark" ? ThemeMode::dark : ThemeMode::light;
}
void AppStoragePref::setCurrentTheme(ThemeMode mode) {
  // ThemeMode::system is stored as "light" and so reads back as light.
  device_.write("currentTheme", mode == ThemeMode::dark ? "dark" : "light");
}

std::string AppStoragePref::getPrintFormat() const {
  // A stored format wins. Once setPrintFormat has run, even with none, "A4 Page" or the given text
  // is stored and isSunmiSupported no longer has a say.
  if (auto format = device_.readText("printFormat")) return *format;
  return isSunmiSupported() ? "Sunmi Printer" : "A4 Page";
}
void AppStoragePref::setPrintFormat(std::optional<std::string> format) {
  device_.write("printFormat", format.value_or("A4 Page"));
}

bool AppStoragePref::isSunmiSupported() const { return device_.readBool("sunmiSupported").value_or(false); }
void AppStoragePref::setSunmiSupported() { device_.write("sunmiSupported", false); }

}  // namespace till
