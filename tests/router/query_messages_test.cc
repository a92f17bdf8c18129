#include "router/query_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "router/query_router.h"

// The browser process reads these argument lists by position, so the positions are spelled out
// here rather than taken from the code.
namespace {

TEST(QueryMessage, CarriesEachArgumentAtItsPlaceWithItsType) {
  // The frame id 0x100000002 has low half 2 and high half 1, so halves stored in the wrong order
  // would show at indexes 0 and 1.
  CefRefPtr<CefProcessMessage> message =
      CreateQueryMessage("cefQueryMsg", 0x100000002, true, 3, 4, u"text", true);
  EXPECT_EQ(message->GetName(), "cefQueryMsg");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  ASSERT_EQ(args->GetSize(), 7u);
  const CefValueType types[] = {VTYPE_INT, VTYPE_INT,    VTYPE_BOOL, VTYPE_INT,
                                VTYPE_INT, VTYPE_STRING, VTYPE_BOOL};
  for (std::size_t i = 0; i < std::size(types); ++i) EXPECT_EQ(args->GetType(i), types[i]) << i;
  EXPECT_EQ(args->GetInt(0), 2);
  EXPECT_EQ(args->GetInt(1), 1);
  EXPECT_TRUE(args->GetBool(2));
  EXPECT_EQ(args->GetInt(3), 3);
  EXPECT_EQ(args->GetInt(4), 4);
  EXPECT_EQ(args->GetString(5), "text");
  EXPECT_TRUE(args->GetBool(6));

  // Both bools were true above, so a second message with false is needed to show that indexes 2
  // and 6 follow their parameters.
  CefRefPtr<CefListValue> other =
      CreateQueryMessage("cefQueryMsg", 1, false, 5, 6, u"", false)->GetArgumentList();
  EXPECT_FALSE(other->GetBool(2));
  EXPECT_EQ(other->GetString(5), "");
  EXPECT_FALSE(other->GetBool(6));
}

TEST(QueryMessage, SplitsTheFrameIdIntoItsLowAndHighHalves) {
  struct Case {
    std::int64_t frame;
    std::int32_t low;
    std::int32_t high;
  };
  // The third row has bit 31 set, so its low half reads as the smallest int while the high half
  // stays positive.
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
    EXPECT_EQ(args->GetInt(0), c.low) << c.frame;
    EXPECT_EQ(args->GetInt(1), c.high) << c.frame;
    // Going through uint32_t stops a negative low half from sign-extending: -2147483648 would
    // otherwise become 0xffffffff80000000 and overwrite the high half.
    const std::uint64_t joined = static_cast<std::uint32_t>(c.low) |
                                 static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.high))
                                     << 32;
    EXPECT_EQ(static_cast<std::int64_t>(joined), c.frame);
  }
}

TEST(MessageNameFor, AppendsMsgToTheFunctionsNameInUtf8) {
  const struct {
    CefString function;
    CefString message;
  } cases[] = {
      {u"cefQuery", "cefQueryMsg"},
      {u"cefQueryCancel", "cefQueryCancelMsg"},
      {u"ask\u00e9", "ask\xc3\xa9Msg"},
      {kDefaultQueryFunctionName, kDefaultQueryMessageName},
      {kDefaultCancelFunctionName, kDefaultCancelMessageName},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MessageNameFor(c.function), c.message) << c.message.ToString();
}

TEST(CancelMessage, CarriesTheContextThenTheRequest) {
  CefRefPtr<CefProcessMessage> message = CreateCancelMessage("cefQueryCancelMsg", 3, 4);
  EXPECT_EQ(message->GetName(), "cefQueryCancelMsg");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  ASSERT_EQ(args->GetSize(), 2u);
  EXPECT_EQ(args->GetType(0), VTYPE_INT);
  EXPECT_EQ(args->GetType(1), VTYPE_INT);
  EXPECT_EQ(args->GetInt(0), 3);
  EXPECT_EQ(args->GetInt(1), 4);
}

}  // namespace
