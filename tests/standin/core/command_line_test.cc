/*
 * Checks how a command line is split into program, switches and arguments, and how it is written
 * back as a string. Input comes as one string, which needs quote and backslash handling, or as an
 * argv array whose elements are already separate. An element that starts with two dashes and has a
 * name becomes a switch, until a lone double dash makes the rest arguments. The string form must
 * read back to the same content.
 */
#include <gtest/gtest.h>

#include "engine/cef_command_line.h"

namespace {

// Copies the arguments into standard strings so that a whole list can be compared at once, order
// included.
std::vector<std::u16string> Arguments(const CefCommandLine& commandLine) {
  std::vector<CefString> arguments;
  commandLine.GetArguments(arguments);
  std::vector<std::u16string> text;
  for (const CefString& argument : arguments) text.push_back(argument.ToString16());
  return text;
}

TEST(CommandLineTest, SplitsAsWindowsDoes) {
  struct Case {
    std::u16string line;
    std::u16string program;
    std::vector<std::u16string> arguments;
  };
  // The literals are escaped for C++ as well: `a\\\\\\\"b` is three backslashes and a quote, so n
  // is 1 and the result is one backslash and a literal quote. In `"a""b" c` the pair ends the
  // quoted part and the quote after b opens another, so the blank and c join the same element.
  const Case cases[] = {
      {u"prog a b", u"prog", {u"a", u"b"}},
      {u"prog  a\t b ", u"prog", {u"a", u"b"}},
      {u"\"C:\\Program Files\\app.exe\" x", u"C:\\Program Files\\app.exe", {u"x"}},
      {u"C:\\dir\\app.exe \"a b\" c", u"C:\\dir\\app.exe", {u"a b", u"c"}},
      // The program ends at the first blank and keeps its backslashes and quotes.
      {u"p\\\"x y", u"p\\\"x", {u"y"}},
      // A quoted program ends at its closing quote, even with no blank after it.
      {u"\"a b\"c d", u"a b", {u"c", u"d"}},
      // Backslashes not before a quote are literal.
      {u"p a\\\\b c\\", u"p", {u"a\\\\b", u"c\\"}},
      // 2n+1 backslashes and a quote: n backslashes and a literal quote.
      {u"p a\\\"b", u"p", {u"a\"b"}},
      {u"p a\\\\\\\"b", u"p", {u"a\\\"b"}},
      // 2n backslashes and a quote: n backslashes, and the quote opens or closes.
      {u"p a\\\\\"b c\"", u"p", {u"a\\b c"}},
      {u"p \"a\\\\\" b", u"p", {u"a\\", u"b"}},
      // Quotes group mid-element; two quotes inside a quoted part are one literal quote and
      // end the part, so the next quote opens another.
      {u"p a\"b c\"d", u"p", {u"ab cd"}},
      {u"p \"a\"\"b\" c", u"p", {u"a\"b c"}},
      {u"p \"a\"\"b c", u"p", {u"a\"b", u"c"}},
      {u"p \"\" x", u"p", {u"", u"x"}},
      {u"p \"unterminated arg", u"p", {u"unterminated arg"}},
      {u"", u"", {}},
      // A leading blank means an empty program.
      {u" p a", u"", {u"p", u"a"}},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromString(c.line);
    SCOPED_TRACE(CefString(c.line).ToString());
    EXPECT_EQ(commandLine->GetProgram().ToString16(), c.program);
    EXPECT_EQ(Arguments(*commandLine), c.arguments);
    // No element in the table starts with two dashes, so everything after the program must count
    // as an argument.
    EXPECT_FALSE(commandLine->HasSwitches());
  }
}

TEST(CommandLineTest, ReadsSwitchesWithAndWithoutValues) {
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  // The quotes around --spaced keep its blanks, and the name ends at the first equals sign,
  // leaving the value "a b=c " with its second equals sign and last blank. One dash, or two dashes
  // with no name, makes an argument.
  commandLine->InitFromString(
      u"child.exe --type=renderer --flag --empty= \"--spaced=a b=c \" --Case=X -single "
      u"--=nameless plain --twice=1 --twice=2");
  EXPECT_TRUE(commandLine->HasSwitch("type"));
  EXPECT_EQ(commandLine->GetSwitchValue("type").ToString(), "renderer");
  EXPECT_TRUE(commandLine->HasSwitch("flag"));
  // A switch without a value and an absent switch both give an empty value; only HasSwitch tells
  // them apart.
  EXPECT_TRUE(commandLine->GetSwitchValue("flag").empty());
  EXPECT_TRUE(commandLine->HasSwitch("empty"));
  EXPECT_EQ(commandLine->GetSwitchValue("spaced").ToString(), "a b=c ");
  EXPECT_EQ(commandLine->GetSwitchValue("Case").ToString(), "X");
  EXPECT_FALSE(commandLine->HasSwitch("case"));
  EXPECT_FALSE(commandLine->HasSwitch("absent"));
  EXPECT_TRUE(commandLine->GetSwitchValue("absent").empty());
  // When a switch is repeated, the last value counts.
  EXPECT_EQ(commandLine->GetSwitchValue("twice").ToString(), "2");
  EXPECT_EQ(Arguments(*commandLine),
            (std::vector<std::u16string>{u"-single", u"--=nameless", u"plain"}));
}

TEST(CommandLineTest, EverythingAfterALoneDoubleDashIsAnArgument) {
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  // The first lone double dash is dropped and ends the switches. The second comes after it and is
  // kept as an ordinary argument.
  const char* argv[] = {"/usr/bin/child", "--a=1", "x", "--", "--b=2", "--", "y"};
  commandLine->InitFromArgv(7, argv);
  EXPECT_EQ(commandLine->GetProgram().ToString(), "/usr/bin/child");
  EXPECT_TRUE(commandLine->HasSwitch("a"));
  EXPECT_FALSE(commandLine->HasSwitch("b"));
  EXPECT_EQ(Arguments(*commandLine), (std::vector<std::u16string>{u"x", u"--b=2", u"--", u"y"}));
}

TEST(CommandLineTest, CommandLineStringReadsBackUnchanged) {
  // Each piece needs care when written out. The dir value has a blank, so it is quoted, and its
  // last backslash must be doubled or it would turn the closing quote into a literal one. The
  // slashes value has two backslashes before a quote, which take five to read back (2 * 2 + 1).
  // The empty argument vanishes without quotes, and --looks-like-a-switch stays an argument only
  // behind a lone double dash.
  CefRefPtr<CefCommandLine> original = CefCommandLine::CreateCommandLine();
  original->SetProgram("C:\\Program Files\\Tessaly\\tessaly-child.exe");
  original->AppendSwitchWithValue("type", "renderer");
  original->AppendSwitch("no-value");
  original->AppendSwitchWithValue("quoted", "say \"hi\"");
  original->AppendSwitchWithValue("dir", "C:\\with space\\");
  original->AppendSwitchWithValue("slashes", "a\\\\\"b");
  original->AppendArgument("plain");
  original->AppendArgument("");
  original->AppendArgument("tab\there");
  original->AppendArgument("--looks-like-a-switch");
  original->AppendArgument("ends\\");

  CefRefPtr<CefCommandLine> reread = CefCommandLine::CreateCommandLine();
  reread->InitFromString(original->GetCommandLineString());
  SCOPED_TRACE(original->GetCommandLineString().ToString());
  EXPECT_EQ(reread->GetProgram(), original->GetProgram());
  for (const char* name : {"type", "no-value", "quoted", "dir", "slashes"}) {
    EXPECT_TRUE(reread->HasSwitch(name)) << name;
    EXPECT_EQ(reread->GetSwitchValue(name), original->GetSwitchValue(name)) << name;
  }
  EXPECT_EQ(Arguments(*reread), Arguments(*original));
  // Equal strings also show that writing is stable: a second pass neither adds quoting nor
  // reorders anything.
  EXPECT_EQ(reread->GetCommandLineString(), original->GetCommandLineString());

  CefRefPtr<CefCommandLine> copy = original->Copy();
  EXPECT_EQ(copy->GetCommandLineString(), original->GetCommandLineString());
  // Changing the original after the copy shows that the two share no switch storage.
  original->AppendSwitch("later");
  EXPECT_FALSE(copy->HasSwitch("later"));
}

TEST(CommandLineTest, InitReplacesWhatWasThere) {
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(u"a --x b");
  commandLine->InitFromString(u"c --y");
  EXPECT_EQ(commandLine->GetProgram().ToString(), "c");
  EXPECT_FALSE(commandLine->HasSwitch("x"));
  // Neither b nor --x from the first line may survive the second call.
  EXPECT_FALSE(commandLine->HasArguments());
  EXPECT_EQ(commandLine->GetCommandLineString().ToString(), "c --y");
}

}  // namespace
