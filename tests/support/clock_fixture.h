#pragma once
// A fake clock for one test: set as the process clock when the test starts, taken out when it
// ends, after the work still pending on the loop has run against it.

#include <gtest/gtest.h>

#include <memory>

#include "platform/async/clock.h"
#include "platform/async/loop.h"

namespace till::test {

class FakeClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = std::make_shared<FakeClock>();
    setClock(fake);
  }
  void TearDown() override {
    runPendingWork();
    setClock(nullptr);
  }

  std::shared_ptr<FakeClock> fake;
};

}  // namespace till::test
