#include "router/id_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

std::vector<std::int32_t> Issue(IdCounter& counter, int count,
                                const std::set<std::int32_t>& inUse = {}) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < count; ++i) {
    ids.push_back(counter.Next([&](std::int32_t id) { return inUse.contains(id); }));
  }
  return ids;
}

TEST(IdCounter, StartsAtOneAndCounts) {
  IdCounter counter;
  EXPECT_EQ(Issue(counter, 3), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(IdCounter, WrapsThroughTheNegativesAndNeverIssuesZero) {
  IdCounter nearTheTop(kMax - 1);
  EXPECT_EQ(Issue(nearTheTop, 3), (std::vector<std::int32_t>{kMax, kMin, kMin + 1}));
  IdCounter belowZero(-2);
  EXPECT_EQ(Issue(belowZero, 3), (std::vector<std::int32_t>{-1, 1, 2}));
}

TEST(IdCounter, GoingOnFromAnIdPassesOverIdsStillInUse) {
  struct Case {
    std::int32_t last;
    std::set<std::int32_t> inUse;
    std::vector<std::int32_t> issued;
  };
  const Case cases[] = {
      {-2, {-1, 1, 2, 4}, {3, 5, 6}},
      {0, {1}, {2, 3}},
      {kMax - 1, {kMax, kMin + 1}, {kMin, kMin + 2}},
  };
  for (const Case& c : cases) {
    IdCounter counter(c.last);
    EXPECT_EQ(Issue(counter, static_cast<int>(c.issued.size()), c.inUse), c.issued) << c.last;
  }
}

// Until it has come round, a counter's ids are new: what is in use is not asked, as that may
// mean a search on every query.
TEST(IdCounter, AFreshCounterDoesNotAskWhatIsInUse) {
  IdCounter counter;
  int asked = 0;
  for (std::int32_t expected : {1, 2, 3}) {
    EXPECT_EQ(counter.Next([&](std::int32_t) {
      ++asked;
      return true;
    }),
              expected);
  }
  EXPECT_EQ(asked, 0);
}

}  // namespace
