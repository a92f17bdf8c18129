/*
 * Checks the table that holds pending queries under browser, context and request id. Every test
 * starts from the same four entries and then counts, visits or removes some of them, comparing
 * both the results and the order in which a predicate saw the entries. Removal hands ownership to
 * the caller, so a null or false result means that nothing matched.
 */
#include "router/pending_query_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using Key = std::tuple<int, int>;  // context, request

std::unique_ptr<PendingQuery> Query(bool persistent) {
  auto query = std::make_unique<PendingQuery>();
  query->persistent = persistent;
  return query;
}

// Records each entry it is shown and picks those of one context.
struct RecordingPredicate {
  int context = 0;
  // A pointer, so that copies of the predicate write to the same list and the const call operator
  // can still append to it.
  std::vector<Key>* seen;

  bool operator()(std::int32_t contextId, std::int32_t requestId, const PendingQuery&) const {
    seen->emplace_back(contextId, requestId);
    return contextId == context;
  }
};

class PendingQueryTableTest : public ::testing::Test {
 protected:
  // The arguments are browser, context, request and the query. Browser 1 gets three entries over
  // contexts 1 and 2, browser 2 gets one, and only request 4 is persistent.
  void SetUp() override {
    // Added out of order: predicates must still see the entries in key order.
    table_.Add(2, 1, 5, Query(false));
    table_.Add(1, 2, 3, Query(false));
    table_.Add(1, 1, 4, Query(true));
    table_.Add(1, 1, 2, Query(false));
  }
  PendingQueryTable table_;
};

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

TEST_F(PendingQueryTableTest, CountIfShowsEveryEntryOfItsBrowsersInKeyOrder) {
  std::vector<Key> seen;
  EXPECT_EQ(table_.CountIf(1, RecordingPredicate{1, &seen}), 2u);
  // The entry of context 2 is shown although it is not picked, so the count is 2 while three keys
  // are seen.
  EXPECT_EQ(seen, (std::vector<Key>{{1, 2}, {1, 4}, {2, 3}}));

  seen.clear();
  EXPECT_EQ(table_.CountIf(RecordingPredicate{1, &seen}), 3u);
  // The browser comes first in the order, so request 5 of browser 2 is last even though its
  // context id is lower than that of the entry before it.
  EXPECT_EQ(seen, (std::vector<Key>{{1, 2}, {1, 4}, {2, 3}, {1, 5}}));

  seen.clear();
  EXPECT_EQ(table_.CountIf(9, RecordingPredicate{1, &seen}), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(table_.Count(), 4u);
}

TEST_F(PendingQueryTableTest, RemoveIfTakesOnlyWhatItPicksFromItsBrowser) {
  std::vector<Key> seen;
  EXPECT_EQ(table_.RemoveIf(1, RecordingPredicate{1, &seen}), 2u);
  // Each entry is shown exactly once and in order even though the first two are removed during the
  // walk.
  EXPECT_EQ(seen, (std::vector<Key>{{1, 2}, {1, 4}, {2, 3}}));
  EXPECT_EQ(table_.Count(1), 1u);
  EXPECT_EQ(table_.Count(2), 1u);
  EXPECT_FALSE(table_.Remove(1, 1, 4));
  EXPECT_TRUE(table_.Remove(1, 2, 3));

  // An unknown browser and a predicate that picks nothing both give 0 and leave the table as it
  // was.
  EXPECT_EQ(table_.RemoveIf(9, RecordingPredicate{1, &seen}), 0u);
  EXPECT_EQ(table_.RemoveIf(2, RecordingPredicate{7, &seen}), 0u);
  EXPECT_EQ(table_.Count(2), 1u);
}

TEST_F(PendingQueryTableTest, RemoveUnlessPersistentKeepsPersistentQueries) {
  // The result always points to the query it found, but owns it only if it was taken out. Here the
  // table remains the owner, so `removed` is null and the count stays 3.
  PendingQueryTable::Found persistent = table_.RemoveUnlessPersistent(1, 1, 4);
  ASSERT_TRUE(persistent);
  EXPECT_TRUE(persistent.query->persistent);
  EXPECT_EQ(persistent.removed, nullptr);
  EXPECT_EQ(table_.Count(1), 3u);

  PendingQueryTable::Found plain = table_.RemoveUnlessPersistent(1, 1, 2);
  ASSERT_TRUE(plain);
  // A plain query now belongs to the result, so `query` is valid only as long as `removed` keeps
  // it alive.
  EXPECT_EQ(plain.query, plain.removed.get());
  EXPECT_EQ(table_.Count(1), 2u);
  EXPECT_FALSE(table_.RemoveUnlessPersistent(1, 1, 2));
}

TEST_F(PendingQueryTableTest, RemoveTakesPersistentQueriesToo) {
  const std::unique_ptr<PendingQuery> removed = table_.Remove(1, 1, 4);
  ASSERT_NE(removed, nullptr);
  EXPECT_TRUE(removed->persistent);
  EXPECT_EQ(table_.Count(1), 2u);
  EXPECT_EQ(table_.Remove(1, 1, 4), nullptr);

  EXPECT_EQ(table_.Remove(1, 2, 4), nullptr);  // the request exists, but not in that context
  EXPECT_EQ(table_.Remove(3, 1, 5), nullptr);  // nor in that browser
  EXPECT_FALSE(table_.RemoveUnlessPersistent(3, 1, 5));
  EXPECT_EQ(table_.Count(), 3u);
}

TEST_F(PendingQueryTableTest, BrowserLeavesTheTableWithItsLastEntry) {
  EXPECT_TRUE(table_.Remove(2, 1, 5));
  std::vector<Key> seen;
  // No entry has context 0, so this only lists what is visited, and nothing of browser 2 is left.
  EXPECT_EQ(table_.CountIf(RecordingPredicate{0, &seen}), 0u);
  EXPECT_EQ(seen, (std::vector<Key>{{1, 2}, {1, 4}, {2, 3}}));

  EXPECT_EQ(table_.RemoveIf(1, RecordingPredicate{1, &seen}), 2u);
  EXPECT_FALSE(table_.IsEmpty());
  // This takes the last entry, after which the table must count as empty, with no empty browser
  // group left to make IsEmpty false.
  EXPECT_EQ(table_.RemoveIf(1, RecordingPredicate{2, &seen}), 1u);
  EXPECT_TRUE(table_.IsEmpty());
}

TEST_F(PendingQueryTableTest, FindsRequestIdsInAnyBrowserAndContext) {
  EXPECT_TRUE(table_.HasRequestId(3));
  EXPECT_TRUE(table_.HasRequestId(5));
  // Only request ids count here: 1 is in use as a browser and a context id, but no request has it.
  EXPECT_FALSE(table_.HasRequestId(1));
  EXPECT_TRUE(table_.Remove(2, 1, 5));
  EXPECT_FALSE(table_.HasRequestId(5));
}

}  // namespace
