#pragma once
// A till process as a signed-in cashier starts it against a store: its settings and cookie
// jar, installation.json naming the store, the session token, and the box "MyBox" opened as
// the app's box (for the catalogue benchmarks that sync from the loopback store).

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "bench_support.h"
#include "helper/pos_cookies_manager.h"
#include "platform/paths.h"
#include "quarn/quarn.h"

inline std::shared_ptr<till::BoxImpl> openSignedInTill(const std::string& storeUrl,
                                                       const std::string& token) {
  using namespace till;
  finish(appStoragePref().init());
  finish(PosCookies::cookie().initCookies());
  {
    std::filesystem::create_directories(installationConfigDirectory());
    std::ofstream file(installationConfigDirectory() + "/installation.json");
    file << nlohmann::ordered_json{{"storeUrl", storeUrl}, {"userName", ""}, {"password", ""}}.dump();
  }
  appStoragePref().setIsLoggedIn();
  appStoragePref().setUserId("1");
  finish(appStoragePref().setJWTToken(token));
  finish(Quarn().initVantle());
  std::shared_ptr<BoxImpl> box = finish(Quarn().openBox("MyBox"));
  setAppBox(box);
  return box;
}
