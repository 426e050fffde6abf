#pragma once
// The cart and held-cart controller suites over the shared loopback store (a fresh box, store
// and signed-in cashier per test), with the currency configuration fixed to "$" and two
// decimals, and the cart queue drained before the box goes.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "screens/support/loopback_store.h"

namespace till::test {

class BlocFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::vector<nlohmann::ordered_json> bodiesTo(const std::string& path) const {
    return loop_->bodiesTo(path);
  }
  bool consoleHas(const std::string& part) const;
  // Stores a JSON text (or null for "null") under a key and waits.
  void store(const std::string& key, const std::string& jsonText);
  // The stored text under a key; "" when absent or not a text.
  std::string stored(const std::string& key) const { return loop_->stored(key).value_or(""); }

  fake_store::FakeStore* server = nullptr;

 private:
  std::unique_ptr<LoopbackStore> loop_;
};

}  // namespace till::test
