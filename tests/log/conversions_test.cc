/*
 * Checks the wide-string conversions to the ANSI code page and to UTF-8 with one table, each row
 * giving the input and both results. The rows cover characters the code page lacks, embedded NULs
 * and lengths around the stack buffer's limit.
 */
#include "log/conversions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using comlib::log::wideToAnsi;
using comlib::log::wideToUtf8;

// The input is a std::wstring because a plain literal would end at its NUL:
// std::wstring(L"ab\0cd", 5) holds five units, of which both conversions keep "ab".
struct ConversionCase {
  const char* what;
  std::wstring wide;
  std::string ansi;
  std::string utf8;
};

std::string repeat(const std::string& piece, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += piece;
  return result;
}

TEST(ConversionsTest, AnsiAndUtf8UpToTheFirstNul) {
  // U+4E2D in UTF-8, three bytes. The code page has no such character, so in ANSI each one becomes
  // a single '?'.
  const std::string ideograph = "\xE4\xB8\xAD";
  // 42 units are the most that fit the stack buffer: 42 ideographs take 126 UTF-8 bytes, 43 take
  // 129 and so need the heap.
  const ConversionCase cases[] = {
      {"empty", L"", "", ""},
      {"ascii", L"http://example.test/a?b=c", "http://example.test/a?b=c",
       "http://example.test/a?b=c"},
      {"latin", L"caf\u00E9", "caf\xE9", "caf\xC3\xA9"},
      {"euro sign", L"\u20AC", "\x80", "\xE2\x82\xAC"},
      {"not in the code page", L"x\u4E2Dy", "x?y", "x" + ideograph + "y"},
      {"embedded NUL", std::wstring(L"ab\0cd", 5), "ab", "ab"},
      {"42 units", std::wstring(42, L'\u4E2D'), std::string(42, '?'), repeat(ideograph, 42)},
      {"43 units", std::wstring(43, L'\u4E2D'), std::string(43, '?'), repeat(ideograph, 43)},
      {"43 ascii units", std::wstring(43, L'a'), std::string(43, 'a'), std::string(43, 'a')},
      {"long", std::wstring(5000, L'\u00E9'), std::string(5000, '\xE9'), repeat("\xC3\xA9", 5000)},
      {"NUL after the stack size", std::wstring(60, L'a') + L'\0' + L"tail", std::string(60, 'a'),
       std::string(60, 'a')},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wideToAnsi(c.wide), c.ansi);
    EXPECT_EQ(wideToUtf8(c.wide), c.utf8);
  }
}

}  // namespace
