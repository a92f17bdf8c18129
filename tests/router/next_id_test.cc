/*
 * Checks the id counter: NextId moves the caller's last id forward and returns it, passing over
 * zero and the ids that the caller's predicate reports as in use.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "router/query_router_impl.h"

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

std::vector<std::int32_t> Issue(std::int32_t& last, int count,
                                const std::set<std::int32_t>& inUse = {}) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < count; ++i) {
    ids.push_back(NextId(last, [&](std::int32_t id) { return inUse.contains(id); }));
  }
  return ids;
}

TEST(NextId, StartsAtOneAndCounts) {
  std::int32_t last = 0;
  EXPECT_EQ(Issue(last, 3), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(last, 3);
}

TEST(NextId, WrapsThroughTheNegativesAndNeverIssuesZero) {
  // One step reaches the maximum and the next goes to the minimum instead of overflowing. From -2
  // the ids are -1, 1 and 2, with 0 left out.
  std::int32_t last = kMax - 1;
  EXPECT_EQ(Issue(last, 3), (std::vector<std::int32_t>{kMax, kMin, kMin + 1}));
  last = -2;
  EXPECT_EQ(Issue(last, 3), (std::vector<std::int32_t>{-1, 1, 2}));
}

TEST(NextId, PassesOverIdsStillInUse) {
  std::int32_t last = -2;
  // From -2, the ids -1, 1 and 2 are taken and 0 is barred, which gives 3; then 4 is taken, which
  // gives 5 and 6.
  EXPECT_EQ(Issue(last, 3, {-1, 1, 2, 4}), (std::vector<std::int32_t>{3, 5, 6}));
  EXPECT_EQ(last, 6);
}

}  // namespace
