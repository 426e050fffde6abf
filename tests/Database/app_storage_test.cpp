/*
 * Runs the settings storage against real files in a temporary folder and checks what getters
 * return, what setters store and when it reaches disk. start() builds a store, a token and an
 * AppStoragePref over that folder, so a second call within a test plays a restart. Setters change
 * memory at once and the files follow in runPendingWork() or flushPending(), so a test runs one of
 * them before it checks written files or restarts. Session values live in customerStorage, device
 * values in configurationStorage, and the token in the Secret Service.
 */
#include "Database/app_storage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Models/decoding_error.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "platform/kvstore/kv_store.h"
#include "platform/secrets/secret_service.h"
#include "platform/secrets/session_token.h"
#include "support/console_capture.h"
#include "support/test_env.h"

using namespace till;
using Json = nlohmann::ordered_json;

namespace {

// Only the presence of the variable counts; a variable set to an empty text still gives true.
bool sessionBusPresent() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

// One run of the application: a store over a temporary documents folder, its own token.
class AppStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Secret Service outlives the temporary folder, so a token left by an earlier test would
    // otherwise show up in getJWTToken().
    if (sessionBusPresent()) test::await(secrets::clearToken());
  }
  // Queued writes run here while the store and the folder still exist; the fixture's members are
  // destroyed only after TearDown.
  void TearDown() override { runPendingWork(); }

  // Starts a run (as after a restart): nothing in memory, the files as they are.
  AppStoragePref& start() {
    // The old object goes before the store and token it was built over. A reference from an
    // earlier start() is dead from here on.
    pref.reset();
    store = std::make_unique<KvStore>([this] { return dir.path(); });
    token = std::make_unique<SessionToken>();
    pref = std::make_unique<AppStoragePref>(*store, *token);
    EXPECT_TRUE(test::await(pref->init()));
    return *pref;
  }
  std::string file(const std::string& name) { return test::readFile(dir.file(name)); }
  // Raw access to the containers lets a test see the stored form of a value, or plant one that the
  // setters would not write.
  KvContainer& session() { return store->container("customerStorage"); }
  KvContainer& device() { return store->container("configurationStorage"); }

  // Members are destroyed in reverse order: pref before the token and the store, and the folder
  // after them.
  test::TempDir dir;
  std::unique_ptr<KvStore> store;
  std::unique_ptr<SessionToken> token;
  std::unique_ptr<AppStoragePref> pref;
  test::ConsoleCapture console;
};

LoginPageModel maria() {
  return LoginPageModel::fromJson(Json::parse(
      R"({"id":42.0,"username":"maria","email":"maria@shop.example","displayname":"Maria","first_name":"Maria",
          "last_name":"Lind","full_name":"Maria Lind","roles":["pos_manager"]})"));
}

// The number of decimals is the text "2"; the JSON number 2 in that place makes a stored
// configuration unreadable, as a later test shows.
AppConfigurationModel configuration() {
  return AppConfigurationModel::fromJson(Json::parse(
      R"({"success":true,"apif_script":{"currency_format_symbol":"€","currency_format":"%v %s",
          "corvane_currency":"EUR","currency_format_num_decimals":"2","currency_format_decimal_sep":",",
          "currency_format_thousand_sep":"."},"theme_colors":{"primary":"#1E88E5","secondary":"#FFC107"}})"));
}

TEST_F(AppStorageTest, InitOpensBothContainersAsEmptyFiles) {
  start();
  EXPECT_EQ(file("customerStorage.gs"), "{}");
  EXPECT_EQ(file("configurationStorage.gs"), "{}");
  EXPECT_EQ(file("customerStorage.bak"), "{}");
}

TEST_F(AppStorageTest, EverySettingHasItsDefaultWhenNothingIsStored) {
  AppStoragePref& p = start();
  EXPECT_EQ(p.getJWTToken(), "");
  EXPECT_EQ(p.getUserId(), "0");
  EXPECT_FALSE(p.isLoggedIn());
  EXPECT_EQ(p.getUserData(), std::nullopt);
  EXPECT_EQ(p.getProfilePic(), std::nullopt);
  EXPECT_EQ(p.getThemeColors(), std::nullopt);
  CurrencyDetails currency = p.getCurrencyData();
  // The default symbol is the HTML character reference of the rupee sign, and it comes back
  // undecoded.
  EXPECT_EQ(currency.currencyFormatSymbol, "&#8377;");
  EXPECT_EQ(currency.currencyFormat, "%s%v");
  EXPECT_EQ(currency.corvaneCurrency, "INR");
  EXPECT_EQ(currency.currencyFormatNumDecimals, std::nullopt);
  EXPECT_TRUE(p.getOrderStatuses().entries.empty());
  // An empty optional keeps "not set" apart from a stored false; getCentralizeOffline() below
  // gives plain false for an absent value.
  EXPECT_EQ(p.getAllowAutoSync(), std::nullopt);
  EXPECT_FALSE(p.getCentralizeOffline());
  EXPECT_EQ(p.getInvoiceEnabled(), "");
  EXPECT_FALSE(p.isOpeningDrawerEnabled());
  EXPECT_TRUE(p.isOrderStatusPermissionEnabled());
  EXPECT_FALSE(p.isCounterOpened());
  EXPECT_FALSE(p.connectPos());
  EXPECT_EQ(p.getBluetoothDeviceId(), "");
  EXPECT_EQ(p.getCurrentTheme(), ThemeMode::light);
  EXPECT_EQ(p.getPrintFormat(), "A4 Page");
  EXPECT_FALSE(p.isSunmiSupported());
  // Gives any write that a getter might have queued the chance to reach the file, so the check
  // below would notice it.
  runPendingWork();
  EXPECT_EQ(file("customerStorage.gs"), "{}");  // reading never writes
}

TEST_F(AppStorageTest, ASignInInOneStepGivesOneRewriteWithTheExactFileContent) {
  AppStoragePref& p = start();
  // Opening the containers may already have counted flushes, so the test compares with the count
  // taken after start().
  auto sessionFlushes = session().flushCount();
  p.setConnectPos();
  p.setIsLoggedIn();
  p.setUserId("42");
  p.setUserData(maria());
  AppConfigurationModel config = configuration();
  p.setThemeColors(config.themeColors);
  p.setCurrencyData(config);
  p.setProfilePic("https://shop.example/maria.png");
  EXPECT_EQ(p.getUserId(), "42");  // memory at once
  // The seven setters ran without returning to the loop, so their changes share one flush of the
  // session file.
  runPendingWork();
  EXPECT_EQ(session().flushCount(), sessionFlushes + 1);
  const std::string expected = test::readFile(test::fixture("database/signed_in.customerStorage.gs"));
  EXPECT_EQ(file("customerStorage.gs"), expected);
  EXPECT_EQ(file("customerStorage.bak"), expected);
  EXPECT_EQ(file("configurationStorage.gs"), "{}");
  // Of the setters called, just setConnectPos() and setCurrencyData() print a line.
  ASSERT_EQ(console.lines().size(), 2u);
  EXPECT_EQ(console.lines()[0], "set posConnectStatus: true");
  // The currency part only: the signed-in user's record stays off the console.
  nlohmann::ordered_json currency = config.apifScript->toJson();
  // Guards the comparison below: erase() on a missing key does nothing, so without this check the
  // test could pass although there was no user record to hold back.
  ASSERT_TRUE(currency.contains("logged_in"));
  currency.erase("logged_in");
  EXPECT_EQ(console.lines()[1], "set currency data: " + toJsonText(currency));
  EXPECT_EQ(console.lines()[1].find("maria"), std::string::npos);
}

TEST_F(AppStorageTest, ValuesReadBackAfterARestart) {
  {
    // The inner scope keeps this reference from being used after the second start() has destroyed
    // its object.
    AppStoragePref& p = start();
    p.setUserData(maria());
    p.setThemeColors(configuration().themeColors);
    p.setCurrencyData(configuration());
    TextMap statuses;
    statuses.set("wc-processing", "Processing");
    statuses.set("wc-completed", "Completed");
    statuses.set("wc-on-hold", "On hold");
    p.setOrderStatuses(statuses);
    p.setCurrentTheme(ThemeMode::dark);
    p.setBluetoothDeviceId("AA:BB:CC:DD:EE:FF");
    // The values must be in the files by now, since start() throws away the store that holds them
    // in memory.
    runPendingWork();
  }
  AppStoragePref& p = start();
  EXPECT_EQ(p.getUserData(), maria());
  EXPECT_EQ(p.getThemeColors(), configuration().themeColors);
  EXPECT_EQ(p.getCurrencyData(), *configuration().apifScript);
  std::vector<std::string> slugs;
  for (auto& [slug, label] : p.getOrderStatuses().entries) slugs.push_back(slug);
  // Insertion order must survive; sorted by slug, the list would be completed, on-hold,
  // processing.
  EXPECT_EQ(slugs, (std::vector<std::string>{"wc-processing", "wc-completed", "wc-on-hold"}));
  EXPECT_EQ(p.getCurrentTheme(), ThemeMode::dark);
  EXPECT_EQ(p.getBluetoothDeviceId(), "AA:BB:CC:DD:EE:FF");
}

// A store with many order statuses: written and read back whole and in order at every start
// (each key used to be searched for among those before it, on writing and on reading).
TEST_F(AppStorageTest, ManyOrderStatusesSurviveARestartInTheirOrder) {
  TextMap statuses;
  // Counting down from wc-100000 to wc-1 gives an order that sorting the keys would not reproduce.
  // A search among the earlier keys for each entry would cost about 100,000 * 100,000 / 2 = 5
  // billion comparisons.
  for (int i = 100'000; i > 0; --i)
    statuses.entries.emplace_back("wc-" + std::to_string(i), "Status " + std::to_string(i));
  {
    AppStoragePref& p = start();
    p.setOrderStatuses(statuses);
    runPendingWork();
  }
  EXPECT_EQ(start().getOrderStatuses(), statuses);
}

TEST_F(AppStorageTest, SettersGivenNothingStoreTheirDefaultOrKeepTheOldValue) {
  AppStoragePref& p = start();
  p.setThemeColors(configuration().themeColors);
  p.setCurrencyData(configuration());
  TextMap statuses;
  statuses.set("wc-pending", "Pending");
  p.setOrderStatuses(statuses);

  // These four setters store their default when given nothing, so the raw reads below find a value
  // and not an absent key.
  p.setPrintFormat(std::nullopt);
  p.setOpeningDrawerEnable(std::nullopt);
  p.setOrderStatusPermission(std::nullopt);
  p.setCentralizedOffline(std::nullopt);
  // From here on, an empty argument leaves the earlier stored value in place.
  p.setThemeColors(std::nullopt);
  p.setOrderStatuses(std::nullopt);
  // Without an "apif_script" part the model has no currency details to store.
  p.setCurrencyData(AppConfigurationModel::fromJson(Json::parse(R"({"success":true})")));

  EXPECT_EQ(device().read("printFormat"), "A4 Page");
  EXPECT_EQ(session().read("openingDrawerEnable"), "disabled");
  EXPECT_EQ(session().read("orderStatusPermission"), "enable");
  EXPECT_EQ(session().read("centralizeOffline"), false);
  EXPECT_EQ(p.getThemeColors(), configuration().themeColors);
  EXPECT_EQ(p.getOrderStatuses(), statuses);
  EXPECT_EQ(p.getCurrencyData(), *configuration().apifScript);  // not the text "null"
}

TEST_F(AppStorageTest, SwitchesAreOnOnlyForTheirExactText) {
  AppStoragePref& p = start();
  struct Case {
    std::optional<std::string> stored;
    bool drawer, permission;
  };
  // The two switches differ by one letter: the drawer needs "enabled" and the permission "enable",
  // so the text that turns one on turns the other off.
  const Case cases[] = {
      {std::nullopt, false, true}, {"enable", false, true},    {"Enabled", false, false},
      {"enabled", true, false},    {"disabled", false, false}, {"disable", false, false},
  };
  for (const Case& c : cases) {
    // Json() is a JSON null, and it reads like an absent key: the drawer is then off and the
    // permission on.
    session().write("openingDrawerEnable", c.stored ? Json(*c.stored) : Json());
    session().write("orderStatusPermission", c.stored ? Json(*c.stored) : Json());
    EXPECT_EQ(p.isOpeningDrawerEnabled(), c.drawer) << c.stored.value_or("absent");
    EXPECT_EQ(p.isOrderStatusPermissionEnabled(), c.permission) << c.stored.value_or("absent");
  }
}

TEST_F(AppStorageTest, OnlyTheTextDarkIsTheDarkTheme) {
  AppStoragePref& p = start();
  // The text is compared as it stands, with no trimming and no change of case, and whatever
  // differs from "dark" gives the light theme.
  for (const char* text : {"", "Dark", "light", "DARK", " dark"}) {
    device().write("currentTheme", text);
    EXPECT_EQ(p.getCurrentTheme(), ThemeMode::light) << text;
  }
  device().write("currentTheme", "dark");
  EXPECT_EQ(p.getCurrentTheme(), ThemeMode::dark);
  // ThemeMode::system has no stored form of its own: it is written as "light" and so reads back as
  // light.
  p.setCurrentTheme(ThemeMode::system);
  EXPECT_EQ(device().read("currentTheme"), "light");
  p.setCurrentTheme(ThemeMode::dark);
  EXPECT_EQ(device().read("currentTheme"), "dark");
}

TEST_F(AppStorageTest, ThePrintFormatFallsBackOnTheSunmiFlag) {
  AppStoragePref& p = start();
  // No print format is stored yet, so the flag decides. It is written directly because
  // setSunmiSupported() stores false.
  device().write("sunmiSupported", true);
  EXPECT_EQ(p.getPrintFormat(), "Sunmi Printer");
  p.setSunmiSupported();
  EXPECT_EQ(device().read("sunmiSupported"), false);
  EXPECT_EQ(p.getPrintFormat(), "A4 Page");
  p.setPrintFormat("Bluetooth Printer");
  EXPECT_EQ(p.getPrintFormat(), "Bluetooth Printer");
}

TEST_F(AppStorageTest, TheScreenLogoSwitchStoresBoolsForTrueAndFalseTexts) {
  AppStoragePref& p = start();
  struct Case {
    JsonValue given;
    Json stored;
  };
  // Only the exact lower-case texts turn into bools; "True" and the empty text stay texts.
  const Case cases[] = {
      {JsonValue("true"), Json(true)},
      {JsonValue("false"), Json(false)},
      {JsonValue(true), Json(true)},
      {JsonValue(false), Json(false)},
      {JsonValue("logo.png"), Json("logo.png")},
      {JsonValue("True"), Json("True")},
      {JsonValue(""), Json("")},
  };
  for (const Case& c : cases) {
    p.setPosScreenLogo(c.given);
    EXPECT_EQ(session().read("posScreenLogo"), c.stored) << c.given.textForm();
  }
  session().write("posScreenLogo", "kept");
  // A number, a null and an array are refused before anything is written, so the old value
  // survives. The array is not unwrapped, even though its one element is an accepted text.
  for (const JsonValue& bad : {JsonValue(1), JsonValue(), JsonValue(Json::array({"true"}))}) {
    EXPECT_THROW(p.setPosScreenLogo(bad), KvTypeError) << bad.textForm();
    EXPECT_EQ(session().read("posScreenLogo"), "kept");
  }
}

TEST_F(AppStorageTest, AStoredValueOfTheWrongKindMakesItsReaderThrow) {
  // The files must be in place before start() loads them. No backup is planted, so the wrong kinds
  // stay and reach the readers.
  test::writeFile(dir.file("customerStorage.gs"),
                  test::readFile(test::fixture("database/wrong_kinds.customerStorage.gs")));
  test::writeFile(dir.file("configurationStorage.gs"),
                  test::readFile(test::fixture("database/wrong_kinds.configurationStorage.gs")));
  AppStoragePref& p = start();
  const std::vector<std::pair<const char*, std::function<void()>>> readers = {
      {"isLoggedIn", [&] { p.isLoggedIn(); }},
      {"getUserId", [&] { p.getUserId(); }},
      {"getUserData", [&] { p.getUserData(); }},
      {"getThemeColors", [&] { p.getThemeColors(); }},
      {"getOrderStatuses", [&] { p.getOrderStatuses(); }},
      {"getAllowAutoSync", [&] { p.getAllowAutoSync(); }},
      {"getCentralizeOffline", [&] { p.getCentralizeOffline(); }},
      {"getInvoiceEnabled", [&] { p.getInvoiceEnabled(); }},
      {"isOpeningDrawerEnabled", [&] { p.isOpeningDrawerEnabled(); }},
      {"isOrderStatusPermissionEnabled", [&] { p.isOrderStatusPermissionEnabled(); }},
      {"isCounterOpened", [&] { p.isCounterOpened(); }},
      {"connectPos", [&] { p.connectPos(); }},
      {"getProfilePic", [&] { p.getProfilePic(); }},
      {"getCurrentTheme", [&] { p.getCurrentTheme(); }},
      {"getPrintFormat", [&] { p.getPrintFormat(); }},
      {"getBluetoothDeviceId", [&] { p.getBluetoothDeviceId(); }},
  };
  for (const auto& [name, read] : readers) EXPECT_ANY_THROW(read()) << name;
  // The currency configuration is the exception: prices and receipts go on with the default.
  console.clear();
  EXPECT_EQ(p.getCurrencyData(), CurrencyDetails::builtInDefault());
  EXPECT_EQ(console.lines().size(), 1u);
  // Nothing is repaired.
  runPendingWork();
  EXPECT_EQ(file("customerStorage.gs"),
            test::readFile(test::fixture("database/wrong_kinds.customerStorage.gs")));
}

// Each value a reader would fail on makes the session file give way to a good backup.
TEST_F(AppStorageTest, ASessionFileItsReadersCannotReadGivesWayToAGoodBackup) {
  const std::string backup = R"({"isLogin":true,"userId":"42","profilePic":""})";
  // Each text is valid JSON on the outside, so a plain parse would accept it; the fault is the
  // kind of a value or the JSON held inside a text. For "currencyData" the getter alone would
  // answer with its default, yet the backup still wins at start.
  const std::vector<std::string> unreadable = {
      R"({"isLogin":"yes"})",
      R"({"userId":42})",
      R"({"userData":{"id":"forty-two"}})",
      R"({"userData":[1]})",
      R"({"theme_colors_storage":"{\"primary\":"})",
      R"({"currencyData":"[1]"})",
      R"({"orderStatuses":{"wc-done":1}})",
      R"({"posScreenLogo":1})",
  };
  for (const std::string& main : unreadable) {
    SCOPED_TRACE(main);
    test::writeFile(dir.file("customerStorage.gs"), main);
    test::writeFile(dir.file("customerStorage.bak"), backup);
    AppStoragePref& p = start();
    EXPECT_TRUE(p.isLoggedIn());
    EXPECT_EQ(p.getUserId(), "42");
    EXPECT_FALSE(p.takeSessionLost());
    // The main file already holds the backup's content once start() returns, with no further
    // runPendingWork().
    EXPECT_EQ(file("customerStorage.gs"), backup);
  }
  // The device file the same way: "currentTheme" must be a text.
  test::writeFile(dir.file("configurationStorage.gs"), R"({"currentTheme":true})");
  test::writeFile(dir.file("configurationStorage.bak"), R"({"currentTheme":"dark"})");
  EXPECT_EQ(start().getCurrentTheme(), ThemeMode::dark);
}

TEST_F(AppStorageTest, ASessionThatCouldNotBeKeptIsToldOnce) {
  // Both files are cut off in the middle of a value, so neither the main file nor the backup can
  // be parsed.
  test::writeFile(dir.file("customerStorage.gs"), R"({"isLogin":tr)");
  test::writeFile(dir.file("customerStorage.bak"), R"({"isLogin":)");
  AppStoragePref& p = start();
  EXPECT_FALSE(p.isLoggedIn());
  EXPECT_TRUE(p.takeSessionLost());
  // Taking the answer also resets it, so a caller that needs it twice must keep it.
  EXPECT_FALSE(p.takeSessionLost());
  // A lost device file alone is no lost session.
  test::writeFile(dir.file("configurationStorage.gs"), "{");
  EXPECT_FALSE(start().takeSessionLost());
}

TEST_F(AppStorageTest, TheSunmiFlagMustBeABool) {
  AppStoragePref& p = start();
  device().write("sunmiSupported", "yes");
  EXPECT_THROW(p.isSunmiSupported(), KvTypeError);
  // With no print format stored, getPrintFormat() consults the flag and so fails in the same way.
  EXPECT_THROW(p.getPrintFormat(), KvTypeError);
}

TEST_F(AppStorageTest, ThemeColoursThatAreNotJsonFailTheRead) {
  AppStoragePref& p = start();
  // The colours are stored as a JSON text inside the container. A broken text fails in parsing;
  // the number 5 below parses, but fails in decoding as a colour.
  session().write("theme_colors_storage", "{\"primary\":");
  EXPECT_THROW(p.getThemeColors(), JsonTextError);
  session().write("theme_colors_storage", "{\"primary\":5}");
  EXPECT_THROW(p.getThemeColors(), DecodingError);
}

TEST_F(AppStorageTest, ACurrencyConfigurationThatIsNoReadableObjectGivesTheDefaultWithOneLine) {
  AppStoragePref& p = start();
  // Json("null") is a string with the content null, not a JSON null. The last entry is a proper
  // object whose decimals are a number instead of a text.
  const Json unreadable[] = {Json("null"), Json("[1,2]"), Json("{\"currency_format\":"), Json(5),
                             Json("{\"currency_format_num_decimals\":2}")};
  for (const Json& stored : unreadable) {
    session().write("currencyData", stored);
    console.clear();
    EXPECT_EQ(p.getCurrencyData(), CurrencyDetails::builtInDefault()) << stored.dump();
    ASSERT_EQ(console.lines().size(), 1u) << stored.dump();
    EXPECT_EQ(
        console.lines()[0].rfind("getCurrencyData: the stored currency configuration cannot be read (", 0),
        0u)
        << console.lines()[0];
    EXPECT_EQ(session().read("currencyData"), stored);  // nothing is repaired
    // The second read of the same stored value falls back again but prints nothing; the next value
    // in the loop gets its own line.
    EXPECT_EQ(p.getCurrencyData(), CurrencyDetails::builtInDefault());
    EXPECT_EQ(console.lines().size(), 1u) << "told once for the same value";
  }
}

TEST_F(AppStorageTest, ASettingThatCannotBeReadCountsAsAbsentWithOneLine) {
  AppStoragePref& p = start();
  device().write("sunmiSupported", "yes");
  console.clear();
  // With no fallback given, a failed read yields false here.
  EXPECT_FALSE(readSettingOrAbsent("Start-up", "Sunmi flag", [&] { return p.isSunmiSupported(); }));
  // The lambda wraps its result in an optional so that it has the same type as the fallback passed
  // after it.
  EXPECT_EQ(readSettingOrAbsent(
                "Splash", "print format", [&] { return std::optional<std::string>(p.getPrintFormat()); },
                std::optional<std::string>("A4 Page")),
            "A4 Page");
  ASSERT_EQ(console.lines().size(), 2u);
  EXPECT_EQ(console.lines()[0].rfind("Start-up: the stored Sunmi flag cannot be read (", 0), 0u)
      << console.lines()[0];
  EXPECT_TRUE(console.lines()[0].ends_with("); it counts as absent")) << console.lines()[0];
  EXPECT_EQ(console.lines()[1].rfind("Splash: the stored print format cannot be read (", 0), 0u)
      << console.lines()[1];
  // A readable setting comes back as it is, with no line.
  device().write("sunmiSupported", false);
  EXPECT_EQ(readSettingOrAbsent("Start-up", "print format", [&] { return p.getPrintFormat(); }), "A4 Page");
  EXPECT_EQ(console.lines().size(), 2u);
  // Failures that are no std::exception are not swallowed.
  EXPECT_THROW(readSettingOrAbsent("Start-up", "x", []() -> int { throw 1; }), int);
}

TEST_F(AppStorageTest, InstancesShareTheContainers) {
  AppStoragePref& p = start();
  // This second object gets no init() call of its own; it works on the containers that start() has
  // already opened in the same store.
  AppStoragePref other(*store, *token);
  p.setUserId("17");
  EXPECT_EQ(other.getUserId(), "17");
}

TEST_F(AppStorageTest, FlushPendingWritesBeforeTheTurnEnds) {
  AppStoragePref& p = start();
  p.setCurrentTheme(ThemeMode::dark);
  p.setCounterStatus();
  // One call writes both containers, and no runPendingWork() comes before the files are read.
  p.flushPending();
  EXPECT_EQ(file("configurationStorage.gs"), R"({"currentTheme":"dark"})");
  EXPECT_EQ(file("customerStorage.gs"), R"({"counterStatus":true})");
}

TEST_F(AppStorageTest, LogoutClearsTheSessionAndTheTokenAndKeepsTheDevice) {
  if (!sessionBusPresent()) GTEST_SKIP() << "needs the private D-Bus session of scripts/test";
  {
    AppStoragePref& p = start();
    p.setIsLoggedIn();
    p.setUserId("7");
    p.setCounterStatus();
    // The token is stored asynchronously in the Secret Service, so it is awaited by itself;
    // runPendingWork() below is for the container files.
    test::await(p.setJWTToken("header.payload.signature"));
    p.setCurrentTheme(ThemeMode::dark);
    p.setPrintFormat("Letter");
    p.setSunmiSupported();
    p.setBluetoothDeviceId("printer-1");
    runPendingWork();
  }
  AppStoragePref& p = start();
  EXPECT_EQ(p.getJWTToken(), "header.payload.signature");  // read back from the Secret Service
  // The memory is cleared before the returned task is done, so the checks up to the await must
  // already see the signed-out state.
  Task<void> deleted = p.logoutUser();
  EXPECT_EQ(p.getJWTToken(), "");  // at once
  EXPECT_EQ(p.getUserId(), "0");
  EXPECT_FALSE(p.isLoggedIn());
  EXPECT_FALSE(p.isCounterOpened());
  test::await(deleted);
  runPendingWork();
  EXPECT_EQ(file("customerStorage.gs"), "{}");
  EXPECT_EQ(
      file("configurationStorage.gs"),
      R"({"currentTheme":"dark","printFormat":"Letter","sunmiSupported":false,"bluetoothDeviceId":"printer-1"})");
  // Asks the Secret Service itself, because an empty getJWTToken() would only prove that the copy
  // in memory is gone.
  EXPECT_EQ(test::await(secrets::lookupToken()), std::nullopt);
  AppStoragePref& again = start();
  EXPECT_EQ(again.getJWTToken(), "");
  EXPECT_EQ(again.getCurrentTheme(), ThemeMode::dark);
  EXPECT_EQ(again.getPrintFormat(), "Letter");
}

TEST_F(AppStorageTest, TheTokenNeverReachesAContainerFile) {
  if (!sessionBusPresent()) GTEST_SKIP() << "needs the private D-Bus session of scripts/test";
  AppStoragePref& p = start();
  test::await(p.setJWTToken("very.secret.token"));
  // Makes the session file and its backup be rewritten after the token was set, so the search
  // below runs on fresh content.
  p.setUserId("1");
  runPendingWork();
  for (const char* f : {"customerStorage.gs", "customerStorage.bak", "configurationStorage.gs"}) {
    EXPECT_EQ(file(f).find("very.secret.token"), std::string::npos) << f;
  }
  for (const auto& line : console.lines())
    EXPECT_EQ(line.find("very.secret.token"), std::string::npos) << line;
  // Removes the token again, since it would otherwise remain in the Secret Service after the test.
  test::await(p.logoutUser());
}

}  // namespace
