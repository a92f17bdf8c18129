#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

class DebugOutputTest : public testing::Test {
 protected:
  void SetUp() override { unsetenv("TESSALY_DEBUG_OUTPUT"); }
  void TearDown() override {
    platform::SetDebugOutputSink({});
    unsetenv("TESSALY_DEBUG_OUTPUT");
  }
  void capture() {
    platform::SetDebugOutputSink([this](std::string_view text) { received_.emplace_back(text); });
  }
  std::vector<std::string> received_;
};

TEST_F(DebugOutputTest, TheSinkGetsUtf8FromBothVariants) {
  capture();
  OutputDebugStringW(L"OnProcessMessageReceived start\n");
  OutputDebugStringW(L"caf\u00E9 \u20AC \xD83D\xDE00");
  OutputDebugStringA("2019-03-07 INFO - caf\xE9 \x80\x82");
  OutputDebugStringA(nullptr);
  OutputDebugStringW(nullptr);
  EXPECT_EQ(received_, (std::vector<std::string>{
                           "OnProcessMessageReceived start\n",
                           "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                           "2019-03-07 INFO - caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x9A",
                       }));
}

TEST_F(DebugOutputTest, WithoutASinkGoesToStderrOnlyWhenAsked) {
  testing::internal::CaptureStderr();
  OutputDebugStringW(L"dropped");
  setenv("TESSALY_DEBUG_OUTPUT", "stderr", 1);
  OutputDebugStringW(L"shown \u20AC");
  OutputDebugStringA(" and \x80");
  capture();
  OutputDebugStringW(L"to the sink");
  platform::SetDebugOutputSink({});
  OutputDebugStringW(L" again");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown \xE2\x82\xAC and \xE2\x82\xAC again");
  EXPECT_EQ(received_, std::vector<std::string>{"to the sink"});
}

TEST_F(DebugOutputTest, ASinkMayReplaceTheSink) {
  std::vector<std::string> second;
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
