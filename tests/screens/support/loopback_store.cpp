/*
 * Sets up the real data layer against a loopback store and takes it down again. Construction opens
 * the suite-wide sandbox if needed, clears shared state and publishes a new record box, then
 * starts the server, whose address and token go into the installation settings and the session.
 * The other methods read the received requests, script an answer, or use the record box.
 */
#include "screens/support/loopback_store.h"

#include <filesystem>

#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "helper/pos_cookies_manager.h"
#include "platform/async/loop.h"
#include "platform/installation_settings.h"
#include "platform/kvstore/kv_store.h"
#include "platform/paths.h"
#include "quarn/quarn.h"
#include "support/process_state.h"
#include "support/test_env.h"

namespace till::test {
namespace {}  // namespace

const DocumentsSandbox& controllerSuite() {
  // The static is filled on the first call only, and the sandbox is never deleted, so it outlasts
  // every test that uses it.
  static const DocumentsSandbox* sandbox = [] {
    auto* made = new DocumentsSandbox();
    await(appStoragePref().init());
    await(PosCookies::cookie().initCookies());
    return made;
  }();
  return *sandbox;
}

LoopbackStore::LoopbackStore()
    : server(fake_store::FakeStore::loadData(fake_store::FakeStore::demoDataPath())) {
  controllerSuite();
  resetProcessState();
  KvStore::shared().container("customerStorage").erase();
  engine_.init(boxFolder_.path());
  box_ = await(engine_.openBox("MyBox"));
  setAppBox(box_);
  server.listen();
  std::string dir = installationConfigDirectory();
  std::filesystem::create_directories(dir);
  writeFile(
      dir + "/installation.json",
      nlohmann::ordered_json{{"storeUrl", server.storeUrl()}, {"userName", ""}, {"password", ""}}.dump());
  auto& settings = appStoragePref();
  settings.setIsLoggedIn();
  await(settings.setJWTToken(server.issueToken("demo")));
  settings.setUserId("1");
  settings.setUserData(LoginPageModel::fromJson(server.data()["accounts"][0]["user"]));
  GlobalData::internetAvailable = true;
}

LoopbackStore::~LoopbackStore() {
  // Work still queued runs first, while the box and the server exist. The app box is then unset
  // before the box closes, so nothing reaches a closed box through it.
  runPendingWork();
  await(appStoragePref().setJWTToken(""));
  KvStore::shared().container("customerStorage").erase();
  KvStore::shared().flushPending();
  setAppBox(nullptr);
  if (box_->isOpen()) await(box_->close());
  runPendingWork();
  resetProcessState();
}

std::vector<nlohmann::ordered_json> LoopbackStore::bodiesTo(const std::string& path) const {
  std::vector<nlohmann::ordered_json> out;
  for (const auto& r : server.received()) {
    // A body that is not valid JSON makes the parse throw.
    if (r.path == path) out.push_back(nlohmann::ordered_json::parse(r.body));
  }
  return out;
}

void LoopbackStore::scriptNext(const std::string& path, std::string body, int status) {
  fake_store::ScriptedAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  server.scriptNext(path, answer);
}

// Also gives none for a value that is not text, so use storedIsNull() to recognise a stored null.
std::optional<std::string> LoopbackStore::stored(const std::string& key) const {
  auto value = appBox()->get(key);
  if (!value) return std::nullopt;
  if (const auto* text = value->getIf<std::string>()) return *text;
  return std::nullopt;
}

bool LoopbackStore::storedIsNull(const std::string& key) const {
  auto value = appBox()->get(key);
  return value && value->isNull();
}

void LoopbackStore::store(const std::string& key, QuarnValue value) {
  await(QuarnManager::db().addBox(std::move(value), key));
}

}  // namespace till::test
