/*
 * Drives OutputDebugStringA and OutputDebugStringW and checks which text arrives at the installed
 * sink or, without one, at stderr. The fixture's sink appends each UTF-8 message to a vector that
 * the tests compare as a whole, so order and empty messages count too. Sink and environment
 * variable outlive a single test, so teardown resets both.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

class DebugOutputTest : public testing::Test {
 protected:
#ifndef _WIN32
  void SetUp() override { unsetenv("TESSALY_DEBUG_OUTPUT"); }
#endif
  void TearDown() override {
    // The sink made by capture() holds a pointer to this fixture, so it has to go before the
    // fixture is destroyed.
    platform::SetDebugOutputSink({});
#ifndef _WIN32
    unsetenv("TESSALY_DEBUG_OUTPUT");
#endif
  }
  void capture() {
    platform::SetDebugOutputSink([this](std::string_view text) { received_.emplace_back(text); });
  }
  std::vector<std::string> received_;
};

TEST_F(DebugOutputTest, TheSinkGetsUtf8FromBothVariantsAndNullAsEmpty) {
  capture();
  OutputDebugStringW(L"OnProcessMessageReceived start\n");
  // The last two units are a surrogate pair that must be joined into one character: 0xD83D and
  // 0xDE00 give U+1F600, four bytes in UTF-8.
  OutputDebugStringW(L"caf\u00E9 \u20AC \xD83D\xDE00");
  OutputDebugStringA("2019-03-07 INFO - caf\xE9 \x80\x82");
  OutputDebugStringA(nullptr);
  OutputDebugStringW(nullptr);
#ifdef _WIN32
  // What a debugger of the narrow interface gets: wide text in the ANSI code page.
  const std::string emoji = "??";
#else
  const std::string emoji = "\xF0\x9F\x98\x80";
#endif
  EXPECT_EQ(received_, (std::vector<std::string>{
                           "OnProcessMessageReceived start\n",
                           "caf\xC3\xA9 \xE2\x82\xAC " + emoji,
                           "2019-03-07 INFO - caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x9A",
                           "",
                           "",
                       }));
}

#ifndef _WIN32

TEST_F(DebugOutputTest, WithoutASinkGoesToStderrOnlyWhenAsked) {
  testing::internal::CaptureStderr();
  OutputDebugStringW(L"dropped");
  setenv("TESSALY_DEBUG_OUTPUT", "stderr", 1);
  // The call before this one ran while the variable was unset, so remembering that first answer
  // would lose this text.
  OutputDebugStringW(L"shown \u20AC");
  OutputDebugStringA(" and \x80");
  capture();
  OutputDebugStringW(L"to the sink");
  platform::SetDebugOutputSink({});
  // The variable is still set, so clearing the sink brings the stderr route back.
  OutputDebugStringW(L" again");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown \xE2\x82\xAC and \xE2\x82\xAC again");
  EXPECT_EQ(received_, std::vector<std::string>{"to the sink"});
}
#endif

TEST_F(DebugOutputTest, ASinkMayReplaceTheSink) {
  std::vector<std::string> second;
  // The replacement happens while the old sink is still running. Holding a plain mutex across the
  // sink call would deadlock here.
  platform::SetDebugOutputSink([&](std::string_view text) {
    received_.emplace_back(text);
    platform::SetDebugOutputSink([&](std::string_view later) { second.emplace_back(later); });
  });
  OutputDebugStringW(L"one");
  OutputDebugStringW(L"two");
  EXPECT_EQ(received_, std::vector<std::string>{"one"});
  EXPECT_EQ(second, std::vector<std::string>{"two"});
}

}  // namespace
