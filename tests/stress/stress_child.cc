/*
 * Runs one child and sorts what it sends. The driver hands each event to Keep, which reports
 * errors and, for messages, updates the count and the latest one and stores those whose names were
 * asked for. Tests read the results through Count, Latest and Take, and act on the child through
 * the driver, Eval and the two longer checks. A test must look at ready() first, because the other
 * calls use the driver without checking it.
 */
#include "stress_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "processes.h"

namespace stress {
namespace {

// A flood that goes wrong tends to go wrong many times; the first reports say enough.
constexpr std::uint64_t kReportedErrors = 5;

constexpr auto kReadingGap = std::chrono::milliseconds(100);
constexpr int kSteadyReadings = 3;
// Limits the sum of the pauses, 50 of 100 ms at most. When it runs out, the last reading is
// returned, not an empty one.
constexpr auto kMostSettlingTime = std::chrono::seconds(5);

}  // namespace

StressChild::StressChild(std::set<std::string> keptNames, int timeoutMs)
    : keptNames_(std::move(keptNames)) {
  browser_process::DriverOptions options;
  options.child.childPath = TESSALY_CHILD_PATH;
  options.timeoutMs = timeoutMs;
  std::string error;
  driver_ = browser_process::RendererDriver::Start(
      options, [this](const browser_process::Event& event) { Keep(event); }, &error);
  EXPECT_TRUE(driver_) << "cannot start " << TESSALY_CHILD_PATH << ": " << error;
}

void StressChild::Keep(const browser_process::Event& event) {
  if (event.kind == browser_process::EventKind::kError) {
    if (++errors_ <= kReportedErrors) ADD_FAILURE() << "host error: " << event.text;
    return;
  }
  if (event.kind != browser_process::EventKind::kMessage) return;
  const std::string name = event.name.ToString();
  ++counts_[name];
  latest_.insert_or_assign(name, event);
  if (keptNames_.count(name)) kept_[name].push_back(event);
}

std::uint64_t StressChild::Count(const std::string& name) const {
  const auto found = counts_.find(name);
  return found == counts_.end() ? 0 : found->second;
}

std::vector<browser_process::Event> StressChild::Take(const std::string& name) {
  std::vector<browser_process::Event> taken;
  // Leaves an empty list behind, so the next call returns only newer messages. A name that was not
  // asked for at the start gives an empty list each time.
  taken.swap(kept_[name]);
  return taken;
}

std::optional<browser_process::Event> StressChild::Latest(const std::string& name) const {
  const auto found = latest_.find(name);
  if (found == latest_.end()) return std::nullopt;
  return found->second;
}

std::string StressChild::Eval(int browser, const std::string& code) {
  const std::optional<browser_process::EvalOutcome> outcome = driver_->Eval(browser, "main", code);
  EXPECT_TRUE(outcome) << "no result for " << code.substr(0, 200);
  // A fatal assertion cannot be used in a function that returns a value, so the failure is
  // recorded and the caller gets an empty text, which equals no JSON value.
  if (!outcome) return "";
  EXPECT_TRUE(outcome->ok) << code.substr(0, 200) << " threw " << outcome->text;
  return outcome->text;
}

std::optional<long> StressChild::SettledResidentKiB(int browser) {
  CefRefPtr<CefListValue> hidden = CefListValue::Create();
  hidden->SetBool(0, false);
  // Collections release what collected objects held, which makes more garbage; two rounds
  // reach what one leaves behind.
  if (!driver_->CollectGarbage() || !driver_->CollectGarbage() ||
      !driver_->SendMessage(browser, "TopParentWndShowWindowNotify", hidden) || !driver_->Idle()) {
    return std::nullopt;
  }
  // The script engine hands its freed pages back to the system on a timer of its own, so the
  // size is read until it stops falling.
  std::optional<long> resident = test_support::ResidentKiB(pid());
  int steady = 0;
  for (auto waited = std::chrono::milliseconds(0);
       resident && steady < kSteadyReadings && waited < kMostSettlingTime; waited += kReadingGap) {
    std::this_thread::sleep_for(kReadingGap);
    const std::optional<long> next = test_support::ResidentKiB(pid());
    if (!next) return std::nullopt;
    // A fall of up to half a percent counts as steady, and so does growth: after 100000 KiB, 99500
    // is steady and 99400 starts the count again.
    steady = *next >= *resident - *resident / 200 ? steady + 1 : 0;
    resident = next;
  }
  return resident;
}

testing::AssertionResult StressChild::QueryRoundTrip(int browser) {
  browser_process::QueryAnswer answer;
  answer.response = u"\"pong\"";
  // The answer is registered before the page asks, so that the query finds it.
  driver_->Respond(u"stress-probe", answer);
  const std::string started = Eval(
      browser,
      "window.stressProbe = 'unanswered';"
      "typeof cefQuery({request: 'stress-probe', onSuccess: function (v) { stressProbe = v; },"
      "                 onFailure: function (c, m) { stressProbe = 'failed ' + c + ' ' + m; }})");
  // Eval gives JSON, so the text that typeof yields comes with its quotes.
  if (started != "\"number\"") {
    return testing::AssertionFailure() << "cefQuery gave " << started << ", not a request id";
  }
  if (!driver_->Idle()) return testing::AssertionFailure() << "the renderer did not settle";
  const std::string value = Eval(browser, "stressProbe");
  if (value != "\"pong\"") return testing::AssertionFailure() << "onSuccess saw " << value;
  return testing::AssertionSuccess();
}

}  // namespace stress
