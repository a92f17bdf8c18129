#include <gtest/gtest.h>

#include "engine/cef_string.h"

namespace {

TEST(CefStringTest, ConvertsBetweenUtf8AndUtf16) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"plain ascii", u"plain ascii"},
      {"gr\xC3\xBC\xC3\x9F", u"gr\u00FC\u00DF"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CefString(c.utf8).ToString16(), c.utf16) << c.utf8;
    EXPECT_EQ(CefString(c.utf16).ToString(), c.utf8) << c.utf8;
  }
}

TEST(CefStringTest, ReplacesInvalidInputWithReplacementCharacter) {
  // The formatter would break the line where a literal is split to end a hex escape.
  // clang-format off
  EXPECT_EQ(CefString("a\xFF" "b").ToString16(), u"a\uFFFDb");
  // clang-format on
  EXPECT_EQ(CefString("\xC3").ToString16(), u"\uFFFD");  // truncated sequence
  EXPECT_EQ(CefString(std::u16string(u"x\xD800y")).ToString(), "x\xEF\xBF\xBDy");
  EXPECT_EQ(CefString(std::u16string(u"\xDC00")).ToString(), "\xEF\xBF\xBD");
}

TEST(CefStringTest, WideTextHoldsUtf16Units) {
  EXPECT_EQ(CefString(L"wide").ToString16(), u"wide");
  EXPECT_EQ(CefString(std::wstring(L"\u00E9")).ToString(), "\xC3\xA9");
  // A surrogate pair given as two units stays as it is.
  const std::wstring pair{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
  EXPECT_EQ(CefString(pair).ToString16(), u"\U0001F600");
  EXPECT_EQ(CefString(std::u16string(u"\U0001F600")).ToWString(), pair);
  // Where wchar_t is 32 bits wide, a whole code point in one becomes its surrogate pair.
  if constexpr (sizeof(wchar_t) == 4) {
    const std::wstring astral{static_cast<wchar_t>(0x1F600)};
    EXPECT_EQ(CefString(astral).ToString16(), u"\U0001F600");
    const std::wstring tooLarge{static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(CefString(tooLarge).ToString16(), u"\uFFFD");
  }
}

TEST(CefStringTest, NullPointersGiveEmptyStrings) {
  EXPECT_TRUE(CefString(static_cast<const char*>(nullptr)).empty());
  EXPECT_TRUE(CefString(static_cast<const wchar_t*>(nullptr)).empty());
  EXPECT_TRUE(CefString(static_cast<const char16_t*>(nullptr)).empty());
}

}  // namespace
