/*
 * Keeps one documents sandbox alive around the whole test run and opens the settings inside it on
 * first request.
 */
#include "shared_settings.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/async/loop.h"
#include "platform/kvstore/kv_store.h"
#include "support/test_env.h"

namespace till::test {
namespace {

class SharedSettingsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { sandbox_ = std::make_unique<DocumentsSandbox>(); }
  void TearDown() override {
    // Pending writes must go out before the sandbox is dropped.
    KvStore::shared().flushPending();
    sandbox_.reset();
  }

 private:
  std::unique_ptr<DocumentsSandbox> sandbox_;
};

// Static initialization registers the environment before the tests run; googletest takes ownership
// of the pointer.
const bool registered = [] {
  ::testing::AddGlobalTestEnvironment(new SharedSettingsEnvironment);
  return true;
}();

}  // namespace

AppStoragePref& sharedSettings() {
  static bool opened = false;
  if (!opened) {
    await(appStoragePref().init());
    opened = true;
  }
  return appStoragePref();
}

void signOutShared() {
  KvStore::shared().container("customerStorage").erase();
  runPendingWork();
}

}  // namespace till::test
