/*
 * Checks that a CefV8Session, once its last reference goes, writes one debug line and sends its
 * browser one message. DebugOutputCapture collects the line and FakeBrowser keeps the message, so
 * both can be compared after the session is gone.
 */
#include "bridge/cef_v8_session.h"

#include <gtest/gtest.h>

#include "bridge/debug_output_capture.h"
#include "bridge/fake_browser.h"

namespace {

struct SessionEnd {
  const char16_t* name;
  std::uint32_t sessionId;
  const char* trace;
};

class SessionEndTest : public testing::TestWithParam<SessionEnd> {};

TEST_P(SessionEndTest, TracesAndReportsOnceWhenTheLastReferenceGoes) {
  const SessionEnd& end = GetParam();
  DebugOutputCapture debugOutput;
  CefRefPtr<FakeBrowser> browser = new FakeBrowser();
  {
    // The block bounds the session's life: its closing brace drops userData, the last reference.
    CefRefPtr<CefV8Session> session = new CefV8Session(end.name, end.sessionId, browser);
    // Held through the base class, so the final release must still reach the derived destructor.
    CefRefPtr<CefBase> userData = session;
    session = nullptr;
    EXPECT_TRUE(browser->sent.empty()) << "a session still held must not report its end";
  }

  EXPECT_EQ(debugOutput.lines(), std::vector<std::string>{end.trace});
  ASSERT_EQ(browser->sent.size(), 1u);
  CefRefPtr<CefProcessMessage> message = browser->sent[0];
  EXPECT_EQ(message->GetName().ToString(), "sessionReleased");
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  EXPECT_EQ(arguments->GetSize(), 2u);
  EXPECT_EQ(arguments->GetType(0), VTYPE_INT);
  // The message carries the unsigned id as an int with the same bits: 4294967295 arrives as -1,
  // while the trace prints it unsigned.
  EXPECT_EQ(arguments->GetInt(0), static_cast<int>(end.sessionId));
  EXPECT_EQ(arguments->GetType(1), VTYPE_STRING);
  EXPECT_EQ(arguments->GetString(1), CefString(end.name));

  browser->sent.clear();
  // The test's own pointer must be the one reference left.
  EXPECT_TRUE(browser->HasOneRef()) << "the session must let go of its browser";
}

INSTANTIATE_TEST_SUITE_P(
    Names, SessionEndTest,
    testing::Values(SessionEnd{u"abc", 2001, "~CefV8Session name=abc sessionID=2001"},
                    SessionEnd{u"", 2002, "~CefV8Session name= sessionID=2002"},
                    // Windows hands debug output to its debugger in the ANSI code page, which
                    // holds no 日本.
                    SessionEnd{u"Grüße 日本", 4294967295u,
#ifdef _WIN32
                               "~CefV8Session name=Grüße ?? sessionID=4294967295"
#else
                               "~CefV8Session name=Grüße 日本 sessionID=4294967295"
#endif
                    }));

// With a null browser there is nobody to report to, so the end must neither send nor dereference
// it.
TEST(SessionWithoutBrowser, OnlyTracesItsEnd) {
  DebugOutputCapture debugOutput;
  CefRefPtr<CefV8Session> session = new CefV8Session(u"lonely", 2003, nullptr);
  session = nullptr;
  EXPECT_EQ(debugOutput.lines(),
            std::vector<std::string>{"~CefV8Session name=lonely sessionID=2003"});
}

}  // namespace
