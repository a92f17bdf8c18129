/*
 * Pins down how GetPrivateProfileStringW and GetPrivateProfileIntW find, decode and parse a
 * profile. Most tests run a table: each case gets a fresh temporary directory, writes its bytes
 * there, calls the function with the full path and compares the returned value, the buffer or the
 * last error. The remaining tests cover calls without a usable buffer, bare file names, and files
 * that change between calls.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "temporary_directory.h"
#include "wide_name.h"

namespace {

using test_support::TemporaryDirectory;
using test_support::WideName;

// Encodes text as UTF-16 bytes behind a byte-order mark. U+4E2D becomes 2D 4E in little-endian
// order and 4E 2D in big-endian order. Only the low 16 bits of each unit are written, so where
// wchar_t is 32 bits wide, the text must not contain characters above U+FFFF.
std::string utf16WithBom(std::wstring_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const wchar_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>((unit >> 8) & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::string utf16LeWithBom(std::wstring_view text) { return utf16WithBom(text, false); }
std::string utf16BeWithBom(std::wstring_view text) { return utf16WithBom(text, true); }

constexpr wchar_t kSentinel = L'#';
// Room kept behind the size that the function is told about. It is filled with the sentinel, so a
// write just past the end becomes visible.
constexpr std::size_t kSlack = 4;

// One call and its outcome. A null section asks for the list of section names, and a null key asks
// for the list of key names in a section.
struct StringCase {
  const char* what;
  // Raw bytes, since the encoding is itself under test. A case with a NUL inside has to pass an
  // explicit length, or the literal would end there.
  std::optional<std::string> file;  // nothing: no file at all
  const wchar_t* section;
  const wchar_t* key;
  const wchar_t* defaultValue;
  // Buffer size in characters, including the terminator.
  DWORD size;
  // A wstring and not a pointer, because lists contain NULs: the names a, b and A are expected as
  // seven characters, one NUL after each name and one more to end the list.
  std::wstring expected;
  // Leaves out the final NUL. A single value counts its text only, while a list also counts the
  // NUL after each name, so the seven characters for a, b and A give 6.
  DWORD expectedResult;
};

// Truncation follows two rules. A single value keeps size minus one characters, so abcdef in a
// buffer of 4 gives abc and 3. A list ends in two NULs and reports size minus two, so alpha in a
// buffer of 6 gives alph and 4. A list that needs exactly the whole buffer is reported the same
// way: k with its two NULs in a buffer of 3 returns 1, where a larger buffer would give 2.
TEST(GetPrivateProfileStringW, ReadsValuesAsWindowsDoes) {
  const std::string twoSections = "[First]\nk=1\n[Second]\nk=2\n";
  // Lines that are not valid section headers leave the current section open. That is why the key
  // after a commented header, or after a header without its closing bracket, is still found in the
  // section before it.
  const StringCase cases[] = {
      {"names in any case", "[Log]\r\nLevel=1\r\n", L"lOG", L"LEVEL", L"", 16, L"1", 1},
      {"blanks around names and values", "  [ Log ]  \n \t Level  =  two words \t\n", L"Log",
       L"Level", L"", 16, L"two words", 9},
      {"double quotes come off, blanks inside stay", "[s]\nk = \"  quoted \"\n", L"s", L"k", L"",
       16, L"  quoted ", 9},
      {"single quotes come off", "[s]\nk='x'\n", L"s", L"k", L"", 16, L"x", 1},
      {"unmatched quotes stay", "[s]\nk=\"x'\n", L"s", L"k", L"", 16, L"\"x'", 3},
      {"a lone quote stays", "[s]\nk=\"\n", L"s", L"k", L"", 16, L"\"", 1},
      {"comment lines", "[s]\n;k=commented\n  ; k=indented\nk=real\n", L"s", L"k", L"", 16, L"real",
       4},
      {"a semicolon inside a value is not a comment", "[s]\nk=a;b\n", L"s", L"k", L"", 16, L"a;b",
       3},
      {"a commented section is no section", "[s]\nk=1\n;[t]\nj=2\n", L"s", L"j", L"", 16, L"2", 1},
      {"keys before the first section belong to none of its sections", "k=0\n[s]\n", L"s", L"k",
       L"dflt", 16, L"dflt", 4},
      {"keys before the first section belong to the nameless one", "k=0\n[s]\n", L"", L"k", L"dflt",
       16, L"0", 1},
      {"a line without = is no key", "[s]\nk\n", L"s", L"k", L"dflt", 16, L"dflt", 4},
      {"an empty value is a value", "[s]\nk=\n", L"s", L"k", L"dflt", 16, L"", 0},
      {"the first of duplicate keys wins", "[s]\nk=first\nK=second\n", L"s", L"k", L"", 16,
       L"first", 5},
      {"the first of duplicate sections wins", "[s]\nk=first\n[S]\nk=second\n", L"s", L"k", L"", 16,
       L"first", 5},
      {"a later duplicate section is not searched", "[s]\na=1\n[s]\nk=second\n", L"s", L"k",
       L"dflt", 16, L"dflt", 4},
      {"ANSI without a byte-order mark", "[s]\nk=caf\xE9 \x80\x82\n", L"s", L"k", L"", 16,
       L"caf\u00E9 \u20AC\u201A", 7},
      {"UTF-8 after its byte-order mark", "\xEF\xBB\xBF[s]\nk=caf\xC3\xA9 \xE2\x82\xAC\n", L"s",
       L"k", L"", 16, L"caf\u00E9 \u20AC", 6},
      {"UTF-16LE after its byte-order mark", utf16LeWithBom(L"[s]\r\nk=\u4E2D\u00E9\r\n"), L"s",
       L"k", L"", 16, L"\u4E2D\u00E9", 2},
      {"UTF-16BE after its byte-order mark", utf16BeWithBom(L"[s]\r\nk=\u4E2D\u00E9\r\n"), L"s",
       L"k", L"", 16, L"\u4E2D\u00E9", 2},
      {"letters beyond ASCII match in their own case only", "[Caf\xE9]\nk=1\n", L"CAF\u00C9", L"k",
       L"dflt", 16, L"dflt", 4},
      {"letters beyond ASCII in their own case", "\xEF\xBB\xBF[\xD0\xB4\xD0\xB0]\nk=1\n",
       L"\u0434\u0430", L"k", L"dflt", 16, L"1", 1},
      {"ASCII white space and Ctrl-Z are trimmed", "[s]\nk=\va\f\x1A\n", L"s", L"k", L"", 16, L"a",
       1},
      // The formatter would break the line where a literal is split to end a hex escape.
      // clang-format off
      {"no-break spaces are not trimmed", "[s]\nk=\xA0" "a\xA0\n", L"s", L"k", L"", 16,
       L"\u00A0a\u00A0", 3},
      // clang-format on
      {"a section line without its bracket is no section", "[a]\n[b\nk=1\n", L"a", L"k", L"dflt",
       16, L"1", 1},
      {"a NUL ends its line", std::string("[s]\nk=a\0b\n", 10), L"s", L"k", L"", 16, L"a", 1},
      {"text after the bracket is ignored", "[s] junk\nk=1\n", L"s", L"k", L"dflt", 16, L"1", 1},
      {"UTF-8 without a byte-order mark reads as ANSI", "[s]\nk=\xC3\xA9\n", L"s", L"k", L"", 16,
       L"\u00C3\u00A9", 2},
      {"CR line ends", "[First]\rk=1\r[Second]\rk=2\r", L"Second", L"k", L"", 16, L"2", 1},
      {"LF line ends", twoSections, L"Second", L"k", L"", 16, L"2", 1},
      {"CRLF line ends, last line unended", "[First]\r\nk=1\r\n[Second]\r\nk=2", L"Second", L"k",
       L"", 16, L"2", 1},
      {"a value cut to the buffer", "[s]\nk=abcdef\n", L"s", L"k", L"", 4, L"abc", 3},
      {"a value that just fits", "[s]\nk=abc\n", L"s", L"k", L"", 4, L"abc", 3},
      {"a buffer of one", "[s]\nk=abc\n", L"s", L"k", L"", 1, L"", 0},
      {"missing file", std::nullopt, L"s", L"k", L"dflt", 16, L"dflt", 4},
      {"missing section", twoSections, L"Third", L"k", L"dflt", 16, L"dflt", 4},
      {"missing key", twoSections, L"First", L"j", L"dflt", 16, L"dflt", 4},
      {"the default loses trailing spaces only", twoSections, L"First", L"j", L" dflt \t ", 16,
       L" dflt \t", 7},
      {"the default is cut like a value", twoSections, L"First", L"j", L"defaults", 4, L"def", 3},
      {"a null default is empty", twoSections, L"First", L"j", nullptr, 16, L"", 0},
      {"all section lines, duplicates too", "k=0\n[a]\n[b]\n[A]\n", nullptr, nullptr, L"", 16,
       std::wstring(L"a\0b\0A\0\0", 7), 6},
      {"all key lines of a section, duplicates too", "[s]\nalpha=1\nbeta=2\nALPHA=3\n", L"s",
       nullptr, L"", 32, std::wstring(L"alpha\0beta\0ALPHA\0\0", 18), 17},
      {"a list that fills the buffer exactly reads as cut", "[s]\nk=1\n", L"s", nullptr, L"", 3,
       std::wstring(L"k\0\0", 3), 1},
      {"the keys of a missing section give the default", "[s]\nk=1\n", L"t", nullptr, L"dflt", 16,
       std::wstring(L"dflt\0", 5), 4},
      {"a list cut to the buffer ends in two NULs", "[s]\nalpha=1\nbeta=2\n", L"s", nullptr, L"", 6,
       std::wstring(L"alph\0\0", 6), 4},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    // No file at all is a different case from an empty one, so the path given then names something
    // that was never written.
    const std::filesystem::path file =
        c.file ? directory.Write("config.ini", *c.file) : directory.path() / "absent.ini";
    std::wstring buffer(c.size + kSlack, kSentinel);
    const std::wstring fileName = WideName(file);
    const DWORD result = GetPrivateProfileStringW(c.section, c.key, c.defaultValue, buffer.data(),
                                                  c.size, fileName.c_str());
    EXPECT_EQ(result, c.expectedResult);
    // The comparison goes by length and not up to the first NUL, so the terminators inside a list
    // are checked as well.
    EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
    // Lists already carry their terminators in the expected text and may fill the whole buffer.
    // For the list of size 3, the next position belongs to the slack and must still hold the
    // sentinel, not a NUL.
    if (c.key && c.section) {
      EXPECT_EQ(buffer[c.expected.size()], L'\0');
    }
    EXPECT_EQ(buffer.substr(c.size), std::wstring(kSlack, kSentinel)) << "wrote past the buffer";
  }
}

// The function returns an unsigned number even for negative values, so -5 is expected as
// 4294967291.
struct IntCase {
  const char* what;
  std::optional<std::string> value;  // nothing: no such key
  INT defaultValue;
  UINT expected;
};

// Numbers wrap modulo 2 to the 32nd: 99999999999 minus 23 times 4294967296 leaves 1215752191. The
// default is used only when the key is missing or its value is blank; text that does not start
// with a number gives 0 instead.
TEST(GetPrivateProfileIntW, ReadsTheLeadingIntegerAsWindowsDoes) {
  const IntCase cases[] = {
      {"plain", "1", 4, 1},
      {"negative", "-5", 4, static_cast<UINT>(-5)},
      {"explicit plus", "+7", 4, 7},
      {"digits followed by junk", "42A", 4, 42},
      {"junk only", "abc", 4, 0},
      {"a sign without digits", "- 5", 4, 0},
      {"hexadecimal after 0x", "0x1f", 4, 31},
      {"0X is no prefix", "0X1f", 4, 0},
      {"a negative hexadecimal number", "-0x10", 4, static_cast<UINT>(-16)},
      {"octal after 0o", "0o17", 4, 15},
      {"binary after 0b", "0b101", 4, 5},
      {"a leading zero is still decimal", "017", 4, 17},
      {"two signs", "+-3", 4, 0},
      {"a prefix without digits", "0x", 4, 0},
      {"blanks and quotes come off first", " \"12\" ", 4, 12},
      {"wraps at 32 bits", "4294967296", 4, 0},
      {"wraps a long number", "99999999999", 4, 1215752191u},
      {"wraps a negative number", "-4294967297", 4, static_cast<UINT>(-1)},
      {"empty value gives the default", "", 4, 4},
      {"blank value gives the default", "   ", 4, 4},
      {"missing key gives the default", std::nullopt, 4, 4},
      {"a negative default comes back as is", std::nullopt, -2, static_cast<UINT>(-2)},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    // Without a value the section is still written, but with another key, so the case tests a
    // missing key and not a missing section. The lookup below uses lower-case names to match these
    // capitalised ones.
    const std::string text = c.value ? "[Log]\nLevel=" + *c.value + "\n" : "[Log]\nOther=1\n";
    const std::filesystem::path file = directory.Write("config.ini", text);
    EXPECT_EQ(GetPrivateProfileIntW(L"log", L"level", c.defaultValue, WideName(file).c_str()),
              c.expected);
  }
}

// One lookup and the last error it must leave behind, whatever text it returns.
struct LastErrorCase {
  const char* what;
  const wchar_t* section;
  const wchar_t* key;
  bool fileThere;
  DWORD error;
};

TEST(GetPrivateProfileStringW, LastErrorTellsOnlyWhetherTheFileWasThere) {
  const LastErrorCase cases[] = {
      {"a value that is there", L"s", L"k", true, ERROR_SUCCESS},
      {"a missing key", L"s", L"j", true, ERROR_SUCCESS},
      {"a missing section", L"t", L"k", true, ERROR_SUCCESS},
      {"a missing file", L"s", L"k", false, ERROR_FILE_NOT_FOUND},
      {"the section names of a missing file", nullptr, nullptr, false, ERROR_FILE_NOT_FOUND},
  };
  for (const LastErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    const std::filesystem::path file =
        c.fileThere ? directory.Write("config.ini", "[s]\nk=1\n") : directory.path() / "absent.ini";
    wchar_t buffer[16];
    // An arbitrary value that none of the cases expects. It shows that the function sets the last
    // error itself, even to ERROR_SUCCESS, and does not merely leave it alone.
    SetLastError(12345);
    GetPrivateProfileStringW(c.section, c.key, L"dflt", buffer, 16, WideName(file).c_str());
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// Covers both ways of giving no room: a real buffer with size zero, and a null buffer with a size.
// The last error is checked after both calls, and it must not even become ERROR_SUCCESS, which an
// ordinary lookup in this existing file would set.
TEST(GetPrivateProfileStringW, NoBufferGetsNothingAndLeavesTheLastError) {
  TemporaryDirectory directory;
  const std::wstring file = WideName(directory.Write("config.ini", "[s]\nk=abc\n"));
  wchar_t buffer[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  SetLastError(12345);
  EXPECT_EQ(GetPrivateProfileStringW(L"s", L"k", L"dflt", buffer, 0, file.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileStringW(L"s", L"k", L"dflt", nullptr, 4, file.c_str()), 0u);
  EXPECT_EQ(GetLastError(), 12345u);
  EXPECT_EQ(buffer[0], kSentinel);
}

// Windows looks for a file named without a directory in its own directory, never in the
// current one.
TEST(GetPrivateProfileStringW, ABareFileNameIsNotLookedUpInTheCurrentDirectory) {
  TemporaryDirectory directory;
  directory.Write("tessaly-bare-name.ini", "[s]\nk=here\n");
  // The current directory belongs to the whole process, so it is remembered here and put back
  // before the checks for the sake of later tests.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory.path());
  wchar_t buffer[16];
  const DWORD result =
      GetPrivateProfileStringW(L"s", L"k", L"dflt", buffer, 16, L"tessaly-bare-name.ini");
  // Has to be read before the directory is restored, because that makes system calls which may
  // replace the last error.
  const DWORD error = GetLastError();
  std::filesystem::current_path(previous);
  EXPECT_EQ(result, 4u);
  EXPECT_EQ(std::wstring(buffer), L"dflt");
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

// Looks up the one key that the rereading test changes. The result dflt means that the file or the
// key was not found, so no version of the file may use that text as its value.
std::wstring ReadValue(const std::wstring& file) {
  wchar_t buffer[16];
  GetPrivateProfileStringW(L"s", L"k", L"dflt", buffer, 16, file.c_str());
  return buffer;
}

// A file that has not changed for a while may be read once for many calls; a change, even one
// that keeps its size, is still seen by the next call.
TEST(GetPrivateProfileStringW, AChangedFileIsReadAgain) {
  TemporaryDirectory directory;
  const std::wstring file = WideName(directory.Write("config.ini", "[s]\nk=old\n"));
  // Lets the file grow old enough to count as unchanged for a while, so that the two reads below
  // may be served from a remembered copy. Without the wait, the later changes might never be
  // tested against such a copy.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(ReadValue(file), L"old");
  EXPECT_EQ(ReadValue(file), L"old");

  // The new value has as many letters as the old one, so comparing file sizes would not reveal the
  // change.
  directory.Write("config.ini", "[s]\nk=new\n");
  EXPECT_EQ(ReadValue(file), L"new");

  directory.Write("replacement.ini", "[s]\nk=got\n");
  // Puts a different file under the same name instead of rewriting the old one. The size is the
  // same once more.
  std::filesystem::rename(directory.path() / "replacement.ini", directory.path() / "config.ini");
  EXPECT_EQ(ReadValue(file), L"got");

  // A remembered copy must not outlive its file: after the removal the lookup has to fall back to
  // the default.
  std::filesystem::remove(directory.path() / "config.ini");
  EXPECT_EQ(ReadValue(file), L"dflt");
}

// Here the file itself is absent, whereas the table above always writes one and at most leaves out
// the key.
TEST(GetPrivateProfileIntW, MissingFileGivesTheDefault) {
  TemporaryDirectory directory;
  const std::wstring file = WideName(directory.path() / "absent.ini");
  EXPECT_EQ(GetPrivateProfileIntW(L"Log", L"Level", 4, file.c_str()), 4u);
}

}  // namespace
