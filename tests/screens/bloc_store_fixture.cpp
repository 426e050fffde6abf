/*
 * Builds a loopback store for each test, lends its server out through a plain pointer, and takes
 * both down after the queued cart work.
 */
#include "screens/bloc_store_fixture.h"

#include "helper/extensions.h"
#include "support/test_env.h"

namespace till::test {

void BlocFixture::SetUp() {
  loop_ = std::make_unique<LoopbackStore>();
  server = &loop_->server;
  setCurrencyFormatSource([] { return CurrencyFormat{"$", "%s%v", "2", {}, {}}; });
}

void BlocFixture::TearDown() {
  await(cartQueue().idle());
  setCurrencyFormatSource({});
  // Points into loop_, so it is cleared before loop_ is destroyed.
  server = nullptr;
  loop_.reset();
}

bool BlocFixture::consoleHas(const std::string& part) const {
  for (const auto& line : loop_->console.lines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

void BlocFixture::store(const std::string& key, const std::string& jsonText) {
  loop_->store(key, jsonText == "null" ? QuarnValue(nullptr) : QuarnValue(jsonText));
}

}  // namespace till::test
