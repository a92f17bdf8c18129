#include "router/query_messages.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(QueryMessage, SplitsTheFrameIdIntoItsLowAndHighHalves) {
  struct Case {
    std::int64_t frame;
    std::int32_t low;
    std::int32_t high;
  };
  const Case cases[] = {
      {5, 5, 0},
      {0x123456789, 0x23456789, 1},
      {0x7fffffff80000000, -2147483647 - 1, 0x7fffffff},
      {-2, -2, -1},
      {INT64_MIN, 0, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefProcessMessage> message =
        CreateQueryMessage("cefQueryMsg", c.frame, false, 3, 4, u"text", true);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    EXPECT_EQ(args->GetInt(query_message::kFrameIdLow), c.low) << c.frame;
    EXPECT_EQ(args->GetInt(query_message::kFrameIdHigh), c.high) << c.frame;
    const std::uint64_t joined = static_cast<std::uint32_t>(c.low) |
                                 static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.high))
                                     << 32;
    EXPECT_EQ(static_cast<std::int64_t>(joined), c.frame);
  }
}

}  // namespace
