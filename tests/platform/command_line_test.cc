/*
 * Checks how an argument list is joined into one command line, against strings written out by
 * hand. On Windows each line also goes through the system's own parser, which must give the
 * arguments back, and a second table records how that parser reads lines the joining does not
 * produce. Elsewhere only the joined text is compared.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

#ifdef _WIN32
// The system's own reading of a command line. An empty line would give the running program's
// path instead of an empty program.
std::vector<std::wstring> SplitBySystem(const std::wstring& line) {
  if (line.empty()) return {L""};
  int count = 0;
  LPWSTR* elements = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> arguments;
  // An empty list matches no expected result, since every case has at least a program, so a failed
  // call fails the test.
  if (elements == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.emplace_back(elements[i]);
  // The strings lie in the block the system allocated, so they are copied out before it is freed.
  LocalFree(elements);
  return arguments;
}
#endif

struct QuotingCase {
  const char* what;
  std::vector<std::wstring> arguments;
  std::wstring commandLine;
  // Left empty, it means that the arguments must come back unchanged. Only a program name that
  // loses its quotes fills it in.
  std::vector<std::wstring> readBack = {};  // when not the arguments themselves
};

// Each command line is spelled out by the Windows rules; on Windows the system reads it back.
TEST(CommandLine, QuotesByTheWindowsRules) {
  // Backslashes count only before a quote, where they are doubled and one more is added for the
  // quote: two and a quote become five and a quote. At the end of a quoted argument they are
  // doubled without the extra one, so that the closing quote still closes. The program follows
  // other rules: it knows no escapes, so its last backslash stays single and a quote inside it
  // cannot be kept once it needs quoting.
  const QuotingCase cases[] = {
      {"nothing to quote",
       {L"/opt/app/child", L"--type=renderer", L"a\\b"},
       L"/opt/app/child --type=renderer a\\b"},
      {"blanks",
       {L"/opt/my app/child", L"a b", L"tab\there"},
       L"\"/opt/my app/child\" \"a b\" \"tab\there\""},
      {"empty arguments", {L"child", L"", L"x", L""}, L"child \"\" x \"\""},
      {"quotes", {L"child", L"say \"hi\"", L"\""}, L"child \"say \\\"hi\\\"\" \"\\\"\""},
      {"backslashes before a quote", {L"child", L"a\\\\\"b"}, L"child \"a\\\\\\\\\\\"b\""},
      {"trailing backslashes inside quotes",
       {L"child", L"C:\\my dir\\"},
       L"child \"C:\\my dir\\\\\""},
      {"backslashes elsewhere stay single",
       {L"child", L"\\\\server\\share"},
       L"child \\\\server\\share"},
      {"a program with a backslash at its end", {L"C:\\my app\\", L"x"}, L"\"C:\\my app\\\" x"},
      {"a program with a quote and no blank", {L"a\"b", L"x"}, L"a\"b x"},
      {"a program with a quote and a line break, which ends no program",
       {L"a\"b\nc", L"x"},
       L"a\"b\nc x"},
      {"a program with a quote and a blank loses the quote",
       {L"my \"app\"", L"x"},
       L"\"my app\" x",
       {L"my app", L"x"}},
      {"an empty program", {L"", L"x"}, L"\"\" x"},
      {"non-ASCII", {L"child", L"caf\u00E9 \u20AC"}, L"child \"caf\u00E9 \u20AC\""},
  };
  for (const QuotingCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::JoinCommandLine(c.arguments), c.commandLine);
#ifdef _WIN32
    EXPECT_EQ(SplitBySystem(c.commandLine), c.readBack.empty() ? c.arguments : c.readBack);
#endif
  }
}

#ifdef _WIN32

struct SplitCase {
  const char* what;
  std::wstring commandLine;
  std::vector<std::wstring> arguments;
};

// The rules the quoting relies on, as the system reads them. Only Windows has a reading to
// check: the emulation never splits a command line.
TEST(CommandLine, SplitsByTheWindowsRules) {
  // Three backslashes and a quote are read as one backslash and a literal quote, while two and a
  // quote are one backslash and a quote that opens or closes a group. A doubled quote inside a
  // group gives one quote and ends the group, so in "a""b c the blank separates again; in "a""b" c
  // the third quote opens a new group that takes in the blank and the c.
  const SplitCase cases[] = {
      {"blanks separate", L"p  a\t b ", {L"p", L"a", L"b"}},
      {"a quoted program",
       L"\"C:\\Program Files\\app.exe\" x",
       {L"C:\\Program Files\\app.exe", L"x"}},
      {"the program keeps its backslashes and quotes", L"p\\\"x y", {L"p\\\"x", L"y"}},
      {"a quoted program ends at its closing quote", L"\"a b\"c d", {L"a b", L"c", L"d"}},
      {"a line break does not end the program", L"a\nb c", {L"a\nb", L"c"}},
      {"backslashes not before a quote are literal", L"p a\\\\b c\\", {L"p", L"a\\\\b", L"c\\"}},
      {"2n+1 backslashes and a quote", L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},
      {"2n backslashes and a quote", L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},
      {"quotes group within an element", L"p a\"b c\"d", {L"p", L"ab cd"}},
      {"two quotes inside quotes are one and end the quoted part",
       L"p \"a\"\"b c",
       {L"p", L"a\"b", L"c"}},
      {"a quote after them opens another", L"p \"a\"\"b\" c", {L"p", L"a\"b c"}},
      {"an empty quoted element", L"p \"\" x", {L"p", L"", L"x"}},
      {"an unterminated quote runs to the end", L"p \"a b", {L"p", L"a b"}},
      {"line breaks and vertical tabs separate nothing", L"p a\nb\vc", {L"p", L"a\nb\vc"}},
      {"a leading blank gives an empty program", L" p a", {L"", L"p", L"a"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SplitBySystem(c.commandLine), c.arguments);
  }
}
#endif

}  // namespace
