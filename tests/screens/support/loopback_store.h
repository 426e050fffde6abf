#pragma once
// For controller and repository tests that use the real data layer without a display: one
// documents sandbox for the suite (the settings store and the cookie jar opened in it once,
// as start-up does), and per test a fresh record-store box "MyBox" held by appBox, a fresh
// loopback store named by the installation settings, a signed-in cashier (user id "1") and
// the online flag set. The process-wide state is reset when a test starts and ends.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fake_store.h"
#include "quarn/quarn.h"
#include "support/console_capture.h"
#include "support/test_env.h"

namespace till::test {

// The suite's documents sandbox, the settings store and the cookie jar opened in it.
const DocumentsSandbox& controllerSuite();

class LoopbackStore {
 public:
  LoopbackStore();
  ~LoopbackStore();
  LoopbackStore(const LoopbackStore&) = delete;
  LoopbackStore& operator=(const LoopbackStore&) = delete;

  // The requests the store received for an endpoint, bodies decoded.
  std::vector<nlohmann::ordered_json> bodiesTo(const std::string& path) const;
  // The next answer of an endpoint: the status and the body text as given.
  void scriptNext(const std::string& path, std::string body, int status = 200);
  // A value of the record store (none when absent), and a write.
  std::optional<std::string> stored(const std::string& key) const;
  bool storedIsNull(const std::string& key) const;
  void store(const std::string& key, QuarnValue value);

  fake_store::FakeStore server;
  test::ConsoleCapture console;

 private:
  TempDir boxFolder_;
  QuarnImpl engine_;
  std::shared_ptr<BoxImpl> box_;
};

}  // namespace till::test
