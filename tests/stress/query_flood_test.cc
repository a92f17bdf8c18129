// A page that starts a flood of queries, or makes and drops a flood of sessions, in the real
// renderer: what the browser process is told afterwards, and whether the memory comes back
// (judged as ExpectResidentSizeCameBack says).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "measurements.h"
#include "stress_child.h"
#include "stress_scale.h"

namespace {

using stress::Measure;
using stress::StressChild;

constexpr int kBrowser = 1;
// One eval does this much of the work, so that no single wait runs long.
constexpr std::int64_t kChunk = 10000;

const char kQueryPage[] = R"(<html><head><script>
function answered() {}
function failed() {}
function startQueries(count) {
  for (var i = 0; i < count; ++i) {
    cefQuery({request: 'flood', onSuccess: answered, onFailure: failed});
  }
  return count;
}
</script></head><body>queries</body></html>)";

const char kSessionPage[] = R"(<html><head><script>
var made = 0;
function makeSessions(count) {
  for (var i = 0; i < count; ++i) cefNewSession('s' + (made++));
  return count;
}
</script></head><body>sessions</body></html>)";

const char kQuietPage[] = "<html><head></head><body>elsewhere</body></html>";

// Both tests run the same round twice and compare the resident size after the first with the size
// after the second. What the renderer sets up once and keeps is then already in the first reading,
// and only growth that repeats with each round shows.
class PageFlood : public ::testing::Test {
 protected:
  // These two names are kept whole because the rounds check the number and arguments of such
  // messages. The queries themselves are only counted, with the latest one at hand, so a million
  // of them take no room here.
  PageFlood() : child_({"cefQueryCancelMsg", "sessionReleased"}) {}

  // Loads the query page, starts `count` queries and navigates away; the cancel message that
  // the navigation caused.
  void QueryRound(std::int64_t count, int round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(child_.driver().Load(kBrowser, "http://stress.test/queries.html", kQueryPage),
              browser_process::LoadOutcome::kLoaded);
    ASSERT_TRUE(child_.driver().Idle());
    // The child counts over its whole life, so the second round would also see the queries of the
    // first without this starting value.
    const std::uint64_t sentBefore = child_.Count("cefQueryMsg");
    for (std::int64_t done = 0; done < count; done += kChunk) {
      // The last chunk takes what is left: 20000 queries make two evals of 10000, while 5000
      // sessions make a single eval of 5000.
      const std::int64_t chunk = std::min(kChunk, count - done);
      ASSERT_EQ(child_.Eval(kBrowser, "startQueries(" + std::to_string(chunk) + ")"),
                std::to_string(chunk));
    }
    ASSERT_TRUE(child_.driver().Idle());
    EXPECT_EQ(child_.Count("cefQueryMsg") - sentBefore, static_cast<std::uint64_t>(count));
    const std::optional<browser_process::Event> lastQuery = child_.Latest("cefQueryMsg");
    ASSERT_TRUE(lastQuery);
    // Argument 3 of a query is compared below with argument 0 of the cancel. The id has to be read
    // now, while the latest query is one of this page.
    const int contextId = lastQuery->args->GetInt(3);
    // Throws away cancels that came earlier, so that the list taken after the navigation holds
    // only what came since.
    child_.Take("cefQueryCancelMsg");

    ASSERT_EQ(child_.driver().Load(kBrowser, "http://stress.test/quiet.html", kQuietPage),
              browser_process::LoadOutcome::kLoaded);
    ASSERT_TRUE(child_.driver().Idle());
    const std::vector<browser_process::Event> cancels = child_.Take("cefQueryCancelMsg");
    ASSERT_EQ(cancels.size(), 1u) << "one cancel for the whole context that went away";
    EXPECT_EQ(cancels[0].args->GetInt(0), contextId);
    EXPECT_EQ(cancels[0].args->GetInt(1), 0) << "request id 0: every query of the context";
  }

  // Loads the session page, makes and drops `count` sessions, collects the garbage, and checks
  // that each session of this round was reported exactly once by then.
  void SessionRound(std::int64_t count, int round, std::int64_t firstId) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(child_.driver().Load(kBrowser, "http://stress.test/sessions.html", kSessionPage),
              browser_process::LoadOutcome::kLoaded);
    for (std::int64_t done = 0; done < count; done += kChunk) {
      const std::int64_t chunk = std::min(kChunk, count - done);
      ASSERT_EQ(child_.Eval(kBrowser, "makeSessions(" + std::to_string(chunk) + ")"),
                std::to_string(chunk));
    }
    // The page stores no result of cefNewSession, so the sessions are garbage as soon as they are
    // made, and this collection must report them all.
    ASSERT_TRUE(child_.driver().CollectGarbage());
    const std::vector<browser_process::Event> released = child_.Take("sessionReleased");
    Measure("sessions_round" + std::to_string(round) + "_released_by_gc",
            static_cast<std::int64_t>(released.size()));
    // Distinct ids, all within [firstId, firstId + count) and as many as count, leave no room for
    // a missing or a foreign session.
    std::set<std::int64_t> ids;
    for (const browser_process::Event& session : released) {
      const std::int64_t id = session.args->GetInt(0);
      EXPECT_TRUE(ids.insert(id).second) << "session " << id << " was reported twice";
      ASSERT_GE(id, firstId);
      ASSERT_LT(id, firstId + count);
      // The page's counter starts at 0 again with each load while the ids run on. In the short
      // second round firstId is 2001 + 5000 = 7001, so session 7003 must carry the name s2.
      EXPECT_EQ(session.args->GetString(1).ToString(), "s" + std::to_string(id - firstId));
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));

    // Nothing is left to report when the document goes.
    ASSERT_EQ(child_.driver().Load(kBrowser, "http://stress.test/quiet.html", kQuietPage),
              browser_process::LoadOutcome::kLoaded);
    ASSERT_TRUE(child_.driver().CollectGarbage());
    // The Take above emptied the list, so a message found here would be a repeated or a late
    // report.
    EXPECT_EQ(child_.Take("sessionReleased").size(), 0u);
  }

  StressChild child_;
};

TEST_F(PageFlood, NavigatingAwayFromManyQueriesSendsOneCancelAndGivesTheMemoryBack) {
  ASSERT_TRUE(child_.ready());
  const std::int64_t count = stress::Sized(20000, 1000000);
  Measure("queries", count);
  QueryRound(count, 1);
  // A failed ASSERT inside the round only returns from the round; without this check the test
  // would go on to measure a renderer in an unknown state.
  if (HasFatalFailure()) return;
  const std::optional<long> before = child_.SettledResidentKiB(kBrowser);
  QueryRound(count, 2);
  if (HasFatalFailure()) return;
  const std::optional<long> after = child_.SettledResidentKiB(kBrowser);
  // Either reading is empty when the renderer did not settle, and both are dereferenced next.
  ASSERT_TRUE(before && after);
  stress::ExpectResidentSizeCameBack("queries", *before, *after);
  EXPECT_TRUE(child_.QueryRoundTrip(kBrowser));
  EXPECT_EQ(child_.driver().Quit().code, 0);
}

TEST_F(PageFlood, EveryDroppedSessionIsReportedOnceAndTheMemoryComesBack) {
  ASSERT_TRUE(child_.ready());
  const std::int64_t count = stress::Sized(5000, 100000);
  // The id a fresh child is expected to give its first session. The second round starts at this
  // plus count, so nothing else in the test may make a session before or between the rounds.
  constexpr std::int64_t kFirstSessionId = 2001;
  Measure("sessions", count);
  SessionRound(count, 1, kFirstSessionId);
  if (HasFatalFailure()) return;
  const std::optional<long> before = child_.SettledResidentKiB(kBrowser);
  SessionRound(count, 2, kFirstSessionId + count);
  if (HasFatalFailure()) return;
  const std::optional<long> after = child_.SettledResidentKiB(kBrowser);
  ASSERT_TRUE(before && after);
  stress::ExpectResidentSizeCameBack("sessions", *before, *after);
  EXPECT_TRUE(child_.QueryRoundTrip(kBrowser));
  EXPECT_EQ(child_.driver().Quit().code, 0);
}

}  // namespace
