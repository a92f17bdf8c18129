// The real renderer under a flood of process messages of random names, argument counts and
// types, while its pages load and unload: it keeps working and gives its memory back (judged as
// ExpectResidentSizeCameBack says, with the same quiet page in each browser at both readings
// and other messages in the second flood).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "measurements.h"
#include "random_messages.h"
#include "stress_child.h"
#include "stress_scale.h"

namespace {

using stress::Measure;
using stress::StressChild;

constexpr int kBrowsers = 2;
// The host waits for the renderer to catch up after this many messages, so that neither side
// queues without end.
constexpr std::int64_t kMessagesPerIdle = 500;
constexpr std::int64_t kMessagesPerLoad = 2000;

// Every page runs this; the flood's "CallJs" messages call its functions with random strings.
const char kFloodScript[] = R"(
var calls = 0, answers = 0, failures = 0;
var notAFunction = 42;
function answered(value) { answers++; }
function failed(code, message) { failures++; }
function poke() { calls++; return arguments.length; }
function ask(request, persistent) {
  return cefQuery({request: String(request), persistent: persistent === 'true',
                   onSuccess: answered, onFailure: failed});
}
function askAndCancel(request) {
  cefQueryCancel(cefQuery({request: String(request), onSuccess: answered}));
}
function drop(id) { return cefQueryCancel(parseInt(id, 10) | 0); }
function session(name) { cefNewSession(name); }
function keepSession(name) { window.kept = cefNewSession(name); }
function thrower(text) { throw new Error(text); }
function wander(target) { location.href = 'http://flood.test/' + (target === '1' ? 'b' : 'a') + '.html'; }
function callExternal(name) {
  var f = window.external && window.external[name];
  return typeof f === 'function' ? f.apply(null, Array.prototype.slice.call(arguments, 1)) : null;
}
)";

const std::vector<std::string> kPageFunctions = {"poke",         "ask",     "ask",
                                                 "askAndCancel", "drop",    "session",
                                                 "keepSession",  "thrower", "callExternal",
                                                 "wander"};

std::string FloodPage(const std::string& title) {
  return "<html><head><title>" + title + "</title><script>" + kFloodScript +
         "</script></head><body>" + title + "<iframe srcdoc=\"<script>" +
         "function poke() { return cefQuery({request: 'inner'}); }</script>\"></iframe>"
         "</body></html>";
}

const char kQuietPage[] = "<html><head></head><body>quiet</body></html>";

class MessageFlood : public ::testing::Test {
 protected:
  MessageFlood() {
    if (!child_.ready()) return;
    child_.driver().AddResource("http://flood.test/a.html", FloodPage("a"));
    child_.driver().AddResource("http://flood.test/b.html", FloodPage("b"));
  }

  // Sends `count` random messages to both browsers, loading pages now and then, some of
  // them into a browser that was closed and opened again.
  void Flood(std::int64_t count, std::uint32_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 choices(seed);
    stress::RandomMessages messages(seed, kPageFunctions);
    for (std::int64_t sent = 0; sent < count; ++sent) {
      const int browser = 1 + static_cast<int>(choices() % kBrowsers);
      if (sent % kMessagesPerLoad == 0) {
        const int loaded = 1 + static_cast<int>(choices() % kBrowsers);
        if (choices() % 4 == 0 && open_.erase(loaded)) {
          ASSERT_TRUE(child_.driver().Close(loaded));
        }
        if (choices() % 5 != 0) {
          const std::string page = choices() % 2 ? "a" : "b";
          open_.insert(loaded);
          ASSERT_NE(child_.driver().Load(loaded, "http://flood.test/" + page + ".html",
                                         FloodPage(page)),
                    browser_process::LoadOutcome::kFailed);
        }
      }
      const std::optional<browser_process::Event> query = child_.Latest("cefQueryMsg");
      const stress::BrowserMessage message =
          messages.Next(query ? query->args->GetInt(3) : 1, query ? query->args->GetInt(4) : 1);
      open_.insert(browser);
      ASSERT_TRUE(child_.driver().SendMessage(browser, message.name, message.args))
          << "message " << sent << " (" << message.name.ToString() << ") was not sent";
      if ((sent + 1) % kMessagesPerIdle == 0) {
        ASSERT_TRUE(child_.driver().Idle()) << "after message " << sent;
      }
    }
    ASSERT_TRUE(child_.driver().Idle());
  }

  std::optional<long> QuietResidentKiB() {
    for (int browser = 1; browser <= kBrowsers; ++browser) {
      if (child_.driver().Load(browser, "http://flood.test/quiet.html", kQuietPage) !=
          browser_process::LoadOutcome::kLoaded) {
        return std::nullopt;
      }
    }
    return child_.SettledResidentKiB(1);
  }

  StressChild child_;
  std::set<int> open_;  // browsers that messages and loads have opened
};

TEST_F(MessageFlood, RandomMessagesWhilePagesComeAndGoNeitherCrashNorKeepMemory) {
  ASSERT_TRUE(child_.ready());
  // Each of the two floods: the first warms the renderer up, the second is measured.
  const std::int64_t count = stress::Sized(10000, 1000000);
  const std::uint32_t seed = stress::Seed();
  Measure("messages_per_flood", count);
  Measure("seed", seed);

  Flood(count, seed);
  if (HasFatalFailure()) return;
  const std::optional<long> before = QuietResidentKiB();
  ASSERT_TRUE(before);
  Flood(count, seed + 1);
  if (HasFatalFailure()) return;
  const std::optional<long> after = QuietResidentKiB();
  ASSERT_TRUE(after);

  Measure("queries_sent_by_pages", static_cast<std::int64_t>(child_.Count("cefQueryMsg")));
  Measure("sessions_released", static_cast<std::int64_t>(child_.Count("sessionReleased")));
  stress::ExpectResidentSizeCameBack("flood", *before, *after);
  EXPECT_TRUE(child_.QueryRoundTrip(1));
  EXPECT_EQ(child_.driver().Quit().code, 0);
}

}  // namespace
