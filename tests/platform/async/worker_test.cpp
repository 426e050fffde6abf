#include "platform/async/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace till {
namespace {

TEST(ParallelParts, EveryItemOnceInPartsOfTheirOwn) {
  const struct {
    std::size_t count, minPart, threads;
  } cases[] = {{0, 10, 4}, {5, 10, 4}, {100000, 1000, 4}, {100001, 1000, 3}, {7, 1, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<std::atomic<int>> seen(c.count);
    std::atomic<int> parts = 0;
    inParallelParts(c.count, c.minPart, c.threads, [&](std::size_t begin, std::size_t end) {
      EXPECT_LT(begin, end);
      ++parts;
      for (std::size_t i = begin; i < end; ++i) ++seen[i];
    });
    for (const auto& s : seen) ASSERT_EQ(s, 1);
    EXPECT_LE(parts, static_cast<int>(c.threads));
  }
}

TEST(ParallelParts, AFailingPartFailsTheWholeAfterTheOthersEnded) {
  std::atomic<int> ended = 0;
  EXPECT_THROW(inParallelParts(40000, 1000, 4,
                               [&](std::size_t begin, std::size_t) {
                                 if (begin > 0) throw std::runtime_error("part failed");
                                 ++ended;
                               }),
               std::runtime_error);
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace till
