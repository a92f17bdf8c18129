/*
 * Checks WideCharToMultiByte, MultiByteToWideChar and the platform's text and path helpers, on
 * Windows and in the emulation. The tables go through toMultiByte and toWide, which ask for the
 * size first and then convert into a buffer of exactly that size, so both answers must agree.
 * Buffer limits, default characters and flags are tested by direct calls. Those set the last error
 * to ERROR_SUCCESS before a call that must fail, so an older error cannot satisfy the check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/win32.h"
#include "wine.h"

namespace {

// With this count the input is read up to its NUL, and the NUL is converted and counted too: "abc"
// gives 4, not 3.
constexpr int kNulTerminated = -1;

// The whole conversion through the size query and a buffer of exactly that size.
std::string toMultiByte(UINT codePage, const std::wstring& wide, int count) {
  // A null buffer of size 0 asks for the needed size. A call that fails returns 0, which leaves
  // the result empty, so the caller's comparison with a non-empty text fails.
  const int needed =
      WideCharToMultiByte(codePage, 0, wide.c_str(), count, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  const int written =
      WideCharToMultiByte(codePage, 0, wide.c_str(), count, bytes.data(), needed, nullptr, nullptr);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in a
  // function that returns one.
  EXPECT_EQ(written, needed);
  return bytes;
}

// The opposite direction; here the needed size counts wide units, not bytes.
std::wstring toWide(UINT codePage, const std::string& bytes, int count) {
  const int needed = MultiByteToWideChar(codePage, 0, bytes.c_str(), count, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.c_str(), count, wide.data(), needed), needed);
  return wide;
}

// The texts are string objects and not pointers, so that a row with an embedded NUL keeps its full
// length of three.
struct ToMultiByteCase {
  const char* what;
  UINT codePage;
  std::wstring wide;
  std::string expected;
};

TEST(WideCharToMultiByte, ConvertsToTheAnsiCodePageAndUtf8) {
  const ToMultiByteCase cases[] = {
      {"ASCII", CP_ACP, L"mailto:a@b.test", "mailto:a@b.test"},
      {"Latin-1 range", CP_ACP, L"caf\u00E9 \u00FF", "caf\xE9 \xFF"},
      {"1252 specials", CP_ACP, L"\u20AC\u201A\u0192\u2122\u0160\u0178",
       "\x80\x82\x83\x99\x8A\x9F"},
      {"the bytes 1252 leaves undefined", CP_ACP, L"\u0081\u008D\u009D", "\x81\x8D\x9D"},
      {"not representable", CP_ACP, L"a\u4E2Db\u0080\u0391", "a?b??"},
      {"Latin letters lose their marks", CP_ACP, L"\u0100\u0142\u0110\u0131", "Al\xD0i"},
      {"fullwidth forms become ASCII", CP_ACP, L"\uFF21\uFF41\uFF10\uFF01", "Aa0!"},
      {"each unit of a surrogate pair is a character", CP_ACP, L"x\xD83D\xDE00y", "x??y"},
      {"lone surrogates", CP_ACP, L"\xD83Dx\xDE00", "?x?"},
      {"embedded NUL", CP_ACP, std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
      {"code page 1252 by number", 1252, L"\u20AC", "\x80"},
      {"UTF-8 of two and three bytes", CP_UTF8, L"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {"UTF-8 surrogate pair", CP_UTF8, L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      // The formatter would break the line where a literal is split to end a hex escape.
      // clang-format off
      {"UTF-8 lone high surrogate", CP_UTF8, L"a\xD83D" L"b", "a\xEF\xBF\xBD" "b"},
      // clang-format on
      {"UTF-8 lone low surrogate", CP_UTF8, L"\xDE00", "\xEF\xBF\xBD"},
      {"UTF-8 high surrogate at the end", CP_UTF8, L"\xD83D", "\xEF\xBF\xBD"},
      {"UTF-8 embedded NUL", CP_UTF8, std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const ToMultiByteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The explicit count makes an embedded NUL an ordinary character and adds no terminator to the
    // result.
    EXPECT_EQ(toMultiByte(c.codePage, c.wide, static_cast<int>(c.wide.size())), c.expected);
  }
}

struct ToWideCase {
  const char* what;
  UINT codePage;
  std::string bytes;
  std::wstring expected;
};

TEST(MultiByteToWideChar, ConvertsFromTheAnsiCodePageAndUtf8) {
  const std::wstring replacement = L"\uFFFD";
  // The rows fix how many replacements an ill-formed input gives, not just that it gives some. F0
  // 9F 98, well-formed until it is cut, gives one; E0 80 80 gives two and F4 90 80 80 three; the
  // five bytes C1 BF F5 80 FF give five. A valid byte or sequence that follows a broken one is
  // still converted.
  const ToWideCase cases[] = {
      {"1252 specials", CP_ACP, "\x80\x82\x8A\xE9", L"\u20AC\u201A\u0160\u00E9"},
      {"UTF-8", CP_UTF8, "caf\xC3\xA9 \xE2\x82\xAC", L"caf\u00E9 \u20AC"},
      {"UTF-8 four bytes become a surrogate pair", CP_UTF8, "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      // The formatter would break the line where a literal is split to end a hex escape.
      // clang-format off
      {"a cut sequence is one replacement", CP_UTF8, "\xE2\x82" "a", replacement + L"a"},
      {"a stray continuation byte", CP_UTF8, "a\x80" "b", L"a" + replacement + L"b"},
      // clang-format on
      {"overlong form", CP_UTF8, "\xC0\xAF", replacement + replacement},
      {"overlong form of three bytes", CP_UTF8, "\xE0\x80\x80", replacement + replacement},
      {"encoded surrogate", CP_UTF8, "\xED\xA0\x80", replacement + replacement},
      {"beyond U+10FFFF", CP_UTF8, "\xF4\x90\x80\x80", replacement + replacement + replacement},
      {"no continuation where one belongs", CP_UTF8, "\xE2(\xA1", replacement + L"(" + replacement},
      {"a sequence cut by the next one", CP_UTF8, "\xF0\x9F\xF0\x9F\x98\x80",
       replacement + L"\xD83D\xDE00"},
      {"a sequence cut by the end", CP_UTF8, "\xF0\x9F\x98", replacement},
      {"an ill-formed sequence cut by the end", CP_UTF8, "a\xED\xA0", L"a" + replacement},
      {"invalid lead bytes", CP_UTF8, "\xC1\xBF\xF5\x80\xFF",
       replacement + replacement + replacement + replacement + replacement},
      {"embedded NUL", CP_UTF8, std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const ToWideCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toWide(c.codePage, c.bytes, static_cast<int>(c.bytes.size())), c.expected);
  }
}

// A cut sequence at the end of the input takes the bytes the sequence would have had with it
// under Wine, even when they are no continuation bytes: text is lost there. The emulation keeps
// them, and Windows documents no loss.
TEST(MultiByteToWideChar, ACutSequenceAtTheEndKeepsTheBytesAfterIt) {
  // The skip returns from the test at once, so neither expectation below runs under Wine.
  if (RunningUnderWine()) GTEST_SKIP() << "Wine drops the bytes after a cut sequence at the end";
  // The formatter would break the line where a literal is split to end a hex escape.
  // clang-format off
  EXPECT_EQ(toWide(CP_UTF8, "\xED" "a", 2), L"\uFFFDa");
  // 80 may not follow F0, yet the two bytes together give one replacement, and the letter after
  // them survives.
  EXPECT_EQ(toWide(CP_UTF8, "\xF0\x80" "a", 3), L"\uFFFDa");
  // clang-format on
}

TEST(WideCharToMultiByte, BestFitsLatinExtendedAAndFullwidthForms) {
  std::wstring latin;
  // The 128 characters U+0100 to U+017F in order, so each position in the expected text belongs to
  // one character: U+0110 is at index 16 and gives D0, U+0132 at index 50 has no fit and gives a
  // question mark. Characters that 1252 does contain, such as U+0152, give their own byte, here
  // 8C.
  for (wchar_t unit = 0x100; unit < 0x180; ++unit) latin += unit;
  // The formatter would break the line where a literal is split to end a hex escape.
  // clang-format off
  EXPECT_EQ(toMultiByte(CP_ACP, latin, static_cast<int>(latin.size())),
            "AaAaAaCcCcCcCcDd\xD0" "dEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLl??LlNnNnNn???"
            "OoOoOo\x8C\x9CRrRrRrSsSsSs\x8A\x9ATtTtTtUuUuUuUuUuUuWwYy\x9FZzZz\x8E\x9E?");
  // clang-format on
  std::wstring fullwidth;
  std::string ascii;
  for (wchar_t unit = 0xFF01; unit <= 0xFF5E; ++unit) {
    fullwidth += unit;
    // Fullwidth forms lie at a fixed distance from ASCII: U+FF21 - FF01 + 21 is 41, the letter A.
    ascii += static_cast<char>(unit - 0xFF01 + 0x21);
  }
  EXPECT_EQ(toMultiByte(CP_ACP, fullwidth, static_cast<int>(fullwidth.size())), ascii);

  char byte = 0;
  // Starts as TRUE, so the FALSE expected after the best fit must have been written by the call.
  BOOL usedDefault = TRUE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u0100", 1, &byte, 1, nullptr, &usedDefault), 1);
  EXPECT_EQ(byte, 'A');
  EXPECT_EQ(usedDefault, FALSE) << "a best fit is no default character";
  // With best fits turned off the same character has no 1252 byte left, so it becomes the default
  // character and the flag is set.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"\u0100", 1, &byte, 1, nullptr,
                                &usedDefault),
            1);
  EXPECT_EQ(byte, '?');
  EXPECT_EQ(usedDefault, TRUE);
}

TEST(WideCharToMultiByte, EveryAnsiByteSurvivesTheRoundTrip) {
  std::string allBytes;
  // Zero is left out; the other 255 values include the bytes that 1252 leaves undefined, which
  // must come back unchanged as well.
  for (int byte = 1; byte < 256; ++byte) allBytes += static_cast<char>(byte);
  const std::wstring wide = toWide(CP_ACP, allBytes, static_cast<int>(allBytes.size()));
  // One wide unit for each byte; if a byte were dropped or doubled, the comparison below would be
  // hard to read.
  ASSERT_EQ(wide.size(), allBytes.size());
  EXPECT_EQ(toMultiByte(CP_ACP, wide, static_cast<int>(wide.size())), allBytes);
}

TEST(WideCharToMultiByte, KeepsTheBufferContract) {
  const wchar_t* text = L"abc";
  // Seven letters and a NUL; a z that is still there shows how far a call wrote.
  char buffer[8] = "zzzzzzz";

  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 3, nullptr, 0, nullptr, nullptr), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, kNulTerminated, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -2, nullptr, 0, nullptr, nullptr), 4)
      << "any negative count means a NUL-terminated input";

  SetLastError(ERROR_SUCCESS);
  // Six characters into room for three: the call returns 0 and not 3, although abc has been
  // written and the four z after it are untouched.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"abcdef", 6, buffer, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(buffer, 7), "abczzzz") << "a buffer too small gets what fits";
  // Stops before the last element, so the buffer keeps its NUL.
  std::fill(buffer, buffer + 7, 'z');

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 3, buffer, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SetLastError(ERROR_SUCCESS);
  // The three letters would fit, but the NUL counts as the fourth character, so a size of 3 fails
  // and 4 succeeds below.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, kNulTerminated, buffer, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, kNulTerminated, buffer, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(buffer, "abc");
  // An explicit count writes no NUL, so the three bytes are compared by length and not as a C
  // string.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20AC", 1, buffer, 3, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(buffer, 3), "\xE2\x82\xAC");

  // The output size counts wide characters, not bytes, and the same rule holds in this direction:
  // abc and its NUL need 4.
  wchar_t wide[4];
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", kNulTerminated, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", kNulTerminated, wide, 4), 4);
  EXPECT_STREQ(wide, L"abc");
}

TEST(WideCharToMultiByte, ReportsTheDefaultCharacterOnlyForTheAnsiCodePage) {
  char buffer[8];
  BOOL usedDefault = FALSE;
  // The caller's default character takes the place of the question mark, and the flag reports that
  // it was used.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a\u4E2D", 2, buffer, 8, "*", &usedDefault), 2);
  EXPECT_EQ(std::string(buffer, 2), "a*");
  EXPECT_EQ(usedDefault, TRUE);
  // The flag is still TRUE from the call before, so this shows that a call without a replacement
  // clears it.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"ab", 2, buffer, 8, nullptr, &usedDefault), 2);
  EXPECT_EQ(usedDefault, FALSE);

  // The skip stands here and not at the top so that the ANSI checks above run under Wine too.
  if (RunningUnderWine()) GTEST_SKIP() << "Wine takes a default character for UTF-8 too";
  SetLastError(ERROR_SUCCESS);
  // For UTF-8 either argument is refused on its own, the flag pointer here and the default
  // character below, even though the text needs no replacement.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"ab", 2, buffer, 8, nullptr, &usedDefault), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"ab", 2, buffer, 8, "*", nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// One row drives both directions, which must fail with the same error.
struct InvalidCallCase {
  const char* what;
  UINT codePage;
  DWORD flags;
  int count;
  DWORD error;
};

TEST(WideCharToMultiByte, RejectsInvalidCalls) {
  const InvalidCallCase cases[] = {
      {"zero input count", CP_ACP, 0, 0, ERROR_INVALID_PARAMETER},
      {"no such code page", 12345, 0, 2, ERROR_INVALID_PARAMETER},
      {"no such flag for UTF-8", CP_UTF8, 0x80000000, 2, ERROR_INVALID_FLAGS},
      {"no such flag for the ANSI code page", CP_ACP, 0x80000000, 2, ERROR_INVALID_FLAGS},
  };
  for (const InvalidCallCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both buffers have room for eight, far more than the two letters need, so a failure comes
    // from the row's own argument and not from the size.
    char bytes[8];
    wchar_t wide[8];
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WideCharToMultiByte(c.codePage, c.flags, L"ab", c.count, bytes, 8, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), c.error);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, "ab", c.count, wide, 8), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(PlatformText, ConvertsBetweenUtf16AndNativeText) {
  // The helpers do not fail on ill-formed text: a lone surrogate at the end becomes U+FFFD in
  // UTF-8, and so does the stray byte FF on the way back.
  EXPECT_EQ(platform::WideToUtf8(L"caf\u00E9 \xD83D\xDE00 \xD83D"),
            "caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD");
  EXPECT_EQ(platform::Utf8ToWide("caf\xC3\xA9 \xF0\x9F\x98\x80 \xFF"),
            L"caf\u00E9 \xD83D\xDE00 \uFFFD");
#ifdef _WIN32
  // A native path is wide here, so WidePath keeps the text as it is, while AnsiPath reads its
  // bytes as code page 1252: E9 becomes U+00E9 and 80 the euro sign.
  EXPECT_EQ(platform::WidePath(L"C:\\caf\u00E9\\x.log").native(), L"C:\\caf\u00E9\\x.log");
  EXPECT_EQ(platform::AnsiPath("C:\\caf\xE9 \x80.log").native(), L"C:\\caf\u00E9 \u20AC.log");
#else
  // A native path is bytes here, so both helpers produce UTF-8. The backslash stays a backslash
  // and is not turned into a separator.
  EXPECT_EQ(platform::WidePath(L"/tmp/caf\u00E9\\x.log").native(), "/tmp/caf\xC3\xA9\\x.log");
  EXPECT_EQ(platform::AnsiPath("/tmp/caf\xE9 \x80.log").native(),
            "/tmp/caf\xC3\xA9 \xE2\x82\xAC.log");
#endif
}

}  // namespace
