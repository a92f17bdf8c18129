#include "router/pending_query_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using Key = std::tuple<int, int, int>;  // browser, context, request

std::unique_ptr<PendingQuery> Query(bool persistent) {
  auto query = std::make_unique<PendingQuery>();
  query->persistent = persistent;
  return query;
}

// Records every visit; removes the entries of one context and stops after a given request.
class RecordingVisitor final : public PendingQueryVisitor {
 public:
  int removeContext = 0;
  int stopAfterRequest = 0;
  std::vector<Key> visits;

  bool Visit(std::int32_t browserId, std::int32_t contextId, std::int32_t requestId,
             PendingQuery&, bool& remove) override {
    EXPECT_FALSE(remove);
    visits.emplace_back(browserId, contextId, requestId);
    remove = contextId == removeContext;
    return requestId != stopAfterRequest;
  }
};

class PendingQueryTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added out of order: walks must still come in key order.
    table_.Add(2, 1, 5, Query(false));
    table_.Add(1, 2, 3, Query(false));
    table_.Add(1, 1, 4, Query(true));
    table_.Add(1, 1, 2, Query(false));
  }
  PendingQueryTable table_;
};

TEST_F(PendingQueryTableTest, WalksInBrowserThenContextThenRequestOrder) {
  RecordingVisitor visitor;
  table_.ForEachAll(visitor);
  EXPECT_EQ(visitor.visits, (std::vector<Key>{{1, 1, 2}, {1, 1, 4}, {1, 2, 3}, {2, 1, 5}}));

  RecordingVisitor oneBrowser;
  table_.ForEach(1, oneBrowser);
  EXPECT_EQ(oneBrowser.visits, (std::vector<Key>{{1, 1, 2}, {1, 1, 4}, {1, 2, 3}}));
  RecordingVisitor unknownBrowser;
  table_.ForEach(9, unknownBrowser);
  EXPECT_TRUE(unknownBrowser.visits.empty());
}

TEST_F(PendingQueryTableTest, CountsPerBrowserAndInAll) {
  EXPECT_EQ(table_.Count(1), 3u);
  EXPECT_EQ(table_.Count(2), 1u);
  EXPECT_EQ(table_.Count(9), 0u);
  EXPECT_EQ(table_.Count(), 4u);
  EXPECT_FALSE(table_.IsEmpty());
  table_.Clear();
  EXPECT_TRUE(table_.IsEmpty());
  EXPECT_EQ(table_.Count(), 0u);
}

TEST_F(PendingQueryTableTest, FindRemovesUnlessPersistentOrRemovalDemanded) {
  PendingQueryTable::Found persistent = table_.Find(1, 1, 4, false);
  ASSERT_TRUE(persistent);
  EXPECT_EQ(persistent.removed, nullptr);
  EXPECT_EQ(table_.Count(1), 3u);

  PendingQueryTable::Found plain = table_.Find(1, 1, 2, false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.query, plain.removed.get());
  EXPECT_EQ(table_.Count(1), 2u);
  EXPECT_FALSE(table_.Find(1, 1, 2, false));

  PendingQueryTable::Found demanded = table_.Find(1, 1, 4, true);
  ASSERT_TRUE(demanded);
  EXPECT_TRUE(demanded.query->persistent);
  EXPECT_NE(demanded.removed, nullptr);
  EXPECT_EQ(table_.Count(1), 1u);

  EXPECT_FALSE(table_.Find(1, 2, 4, true));  // the request exists, but not in that context
  EXPECT_FALSE(table_.Find(3, 1, 5, true));  // nor in that browser
}

TEST_F(PendingQueryTableTest, BrowserLeavesTheTableWithItsLastEntry) {
  EXPECT_TRUE(table_.Find(2, 1, 5, true));
  RecordingVisitor visitor;
  table_.ForEachAll(visitor);
  for (const Key& visit : visitor.visits) EXPECT_EQ(std::get<0>(visit), 1);

  RecordingVisitor dropContext1;
  dropContext1.removeContext = 1;
  table_.ForEach(1, dropContext1);
  EXPECT_EQ(table_.Count(1), 1u);
  RecordingVisitor dropContext2;
  dropContext2.removeContext = 2;
  table_.ForEach(1, dropContext2);
  EXPECT_TRUE(table_.IsEmpty());
}

TEST_F(PendingQueryTableTest, StoppingEndsTheWalkAcrossBrowsersAfterThatEntry) {
  RecordingVisitor visitor;
  visitor.stopAfterRequest = 4;
  visitor.removeContext = 1;
  table_.ForEachAll(visitor);
  EXPECT_EQ(visitor.visits, (std::vector<Key>{{1, 1, 2}, {1, 1, 4}}));
  // The entry the walk stopped at was still removed as asked; the rest was not touched.
  EXPECT_EQ(table_.Count(1), 1u);
  EXPECT_EQ(table_.Count(2), 1u);
}

TEST_F(PendingQueryTableTest, FindsRequestIdsInAnyBrowserAndContext) {
  EXPECT_TRUE(table_.HasRequestId(3));
  EXPECT_TRUE(table_.HasRequestId(5));
  EXPECT_FALSE(table_.HasRequestId(1));
  EXPECT_TRUE(table_.Find(2, 1, 5, true));
  EXPECT_FALSE(table_.HasRequestId(5));
}

}  // namespace
