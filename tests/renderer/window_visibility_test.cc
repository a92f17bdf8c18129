// The working-set handling of "TopParentWndShowWindowNotify", against the recording fake of
// the working-set calls.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "engine/cef_process_message.h"
#include "log_capture.h"
#include "renderer/renderer_app.h"
#include "working_set_fake.h"

namespace {

using working_set_fake::kProcess;
using working_set_fake::Limits;
using working_set_fake::state;

// The largest SIZE_T, which the handler's saved limits hold until a hide has read usable ones.
// Given as both limits to SetProcessWorkingSetSize, it asks Windows to empty the working set.
constexpr SIZE_T kUnset = std::numeric_limits<SIZE_T>::max();

// The limits in a record are those saved before the message took effect: a hide that reads 204800
// still logs the older values, and the next show logs 204800.
std::string VisibilityRecord(bool show, SIZE_T minimum, SIZE_T maximum) {
  return " INFO - RendererApp::OnProcessMessageReceived, show = " +
         std::string(show ? "true" : "false") +
         ", restoredMinimumWorkingSetSize_=" + std::to_string(minimum) +
         ", restoredMaximumWorkingSetSize_=" + std::to_string(maximum);
}

class WindowVisibilityTest : public testing::Test {
 protected:
  // Resetting here gives each test empty call lists, though the count of GetCurrentProcess calls
  // lives on.
  WindowVisibilityTest() : app_(new RendererApp()), log_(1) { working_set_fake::reset(); }

  // The handler's result; the argument is left out when `show` is empty.
  bool Notify(std::optional<bool> show) {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(u"TopParentWndShowWindowNotify");
    if (show) message->GetArgumentList()->SetBool(0, *show);
    return app_->OnProcessMessageReceived(nullptr, PID_BROWSER, message);
  }

  void ExpectRecords(const std::vector<std::string>& expected) {
    // The sizes must agree before the loop indexes the records by the expected list; a mismatch
    // leaves this helper at once.
    ASSERT_EQ(log_.records().size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
      EXPECT_TRUE(log_.records()[index].ends_with(expected[index])) << log_.records()[index];
    }
    // Clearing lets the next call compare only the records written after this one.
    log_.clear();
  }

  CefRefPtr<RendererApp> app_;
  LogCapture log_;
};

TEST_F(WindowVisibilityTest, FirstShowLogsTheUnsetLimitsAndAppliesThemAsATrim) {
  EXPECT_TRUE(Notify(true));
  ExpectRecords({VisibilityRecord(true, kUnset, kUnset)});
  EXPECT_EQ(state().setCalls, (std::vector<Limits>{{kProcess, kUnset, kUnset}}));
  EXPECT_TRUE(state().getCalls.empty());
  // This holds in whatever order the tests run, because reset() keeps the count and the handle is
  // fetched once.
  EXPECT_EQ(state().currentProcessCalls, 1);
}

TEST_F(WindowVisibilityTest, HideSavesAndTrimsEveryShowRestores) {
  state().currentMinimum = 204800;
  state().currentMaximum = 1413120;
  EXPECT_TRUE(Notify(false));
  ExpectRecords({VisibilityRecord(false, kUnset, kUnset)});
  EXPECT_EQ(state().getCalls, std::vector<HANDLE>{kProcess});
  EXPECT_EQ(state().setCalls, (std::vector<Limits>{{kProcess, kUnset, kUnset}}));

  // A show does not use the saved limits up, so the second one applies 204800 and 1413120 again.
  EXPECT_TRUE(Notify(true));
  EXPECT_TRUE(Notify(true));
  ExpectRecords({VisibilityRecord(true, 204800, 1413120), VisibilityRecord(true, 204800, 1413120)});
  EXPECT_EQ(state().setCalls, (std::vector<Limits>{{kProcess, kUnset, kUnset},
                                                   {kProcess, 204800, 1413120},
                                                   {kProcess, 204800, 1413120}}));

  // The next hide must replace the saved pair with these values, or the show after it would
  // restore 204800 and 1413120.
  state().currentMinimum = 1000;
  state().currentMaximum = 2000;
  EXPECT_TRUE(Notify(std::nullopt)) << "a missing flag reads as a hide";
  EXPECT_TRUE(Notify(true));
  ExpectRecords({VisibilityRecord(false, 204800, 1413120), VisibilityRecord(true, 1000, 2000)});
  EXPECT_EQ(state().setCalls.back(), (Limits{kProcess, 1000, 2000}));
  EXPECT_EQ(state().currentProcessCalls, 1) << "the process handle is obtained once";
}

TEST_F(WindowVisibilityTest, HideThatReadsNoUsableLimitsStillTrimsButSavesNothing) {
  // Limits are unusable in two ways: the call fails, or it succeeds but reports a maximum of 0.
  // Either way the saved pair stays unset, so the show that follows is one more trim.
  for (const bool getSucceeds : {false, true}) {
    working_set_fake::reset();
    state().getSucceeds = getSucceeds;
    state().currentMinimum = 4096;
    state().currentMaximum = 0;
    EXPECT_TRUE(Notify(false));
    EXPECT_TRUE(Notify(true));
    ExpectRecords(
        {VisibilityRecord(false, kUnset, kUnset), VisibilityRecord(true, kUnset, kUnset)});
    EXPECT_EQ(state().setCalls,
              (std::vector<Limits>{{kProcess, kUnset, kUnset}, {kProcess, kUnset, kUnset}}));
  }
}

}  // namespace
