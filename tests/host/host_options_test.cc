// tessaly-host's command line, and the exit status it ends with.
#include "host_options.h"

#include <gtest/gtest.h>

#include "event_members.h"
#include "exit_status.h"

namespace {

using host_tool::ParseHostOptions;

TEST(HostOptions, ReadsBothModesAndEveryOption) {
  std::string error;
  const std::optional<host_tool::HostOptions> page =
      ParseHostOptions({"page.html", "--external", "A", "--external=B", "--respond", "q=a=b",
                        "--respond=*=", "--child", "/x/renderer", "--child-arg", "--flag",
                        "--child-arg=v", "--timeout", "250", "--text", "--engine", "webkit"},
                       &error);
  ASSERT_TRUE(page) << error;
  EXPECT_EQ(page->page, "page.html");
  EXPECT_EQ(page->externals, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(page->responds.size(), 2u);
  EXPECT_EQ(page->responds[0], (std::pair<std::string, std::string>{"q", "a=b"}))
      << "split at the first '='";
  EXPECT_EQ(page->responds[1], (std::pair<std::string, std::string>{"*", ""}));
  EXPECT_EQ(page->childPath, "/x/renderer");
  EXPECT_EQ(page->childArgs, (std::vector<std::string>{"--flag", "v"}));
  EXPECT_EQ(page->timeoutMs, 250);
  EXPECT_TRUE(page->text);
  EXPECT_EQ(page->engine, host_tool::Engine::kWebKit);

  const std::optional<host_tool::HostOptions> script = ParseHostOptions({"--script", "-"}, &error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->script, "-");
  EXPECT_EQ(script->timeoutMs, 10000);
  EXPECT_FALSE(script->text);
  EXPECT_EQ(script->engine, host_tool::Engine::kHeadless);
  EXPECT_EQ(
      ParseHostOptions({"--script", "-", "--engine=webkit", "--engine=headless"}, &error)->engine,
      host_tool::Engine::kHeadless)
      << "the last --engine counts";
  EXPECT_EQ(ParseHostOptions({"--script", "-", "--engine", "windows"}, &error)->engine,
            host_tool::Engine::kWindows);

  const std::optional<host_tool::HostOptions> dashed =
      ParseHostOptions({"--text", "--", "--page.html"}, &error);
  ASSERT_TRUE(dashed) << error;
  EXPECT_EQ(dashed->page, "--page.html") << "after --, a page may start with -";
  const std::optional<host_tool::HostOptions> served =
      ParseHostOptions({"p.html", "--serve", "site", "--fail-on-page-error"}, &error);
  ASSERT_TRUE(served) << error;
  EXPECT_EQ(served->serve, "site");
  EXPECT_TRUE(served->failOnPageError);

  const std::optional<host_tool::HostOptions> help =
      ParseHostOptions({"--bogus=1", "--help"}, &error);
  EXPECT_FALSE(help) << "an unknown option is an error even next to --help";
  EXPECT_TRUE(ParseHostOptions({"--help"}, &error)->help);
}

TEST(HostOptions, WrongCommandLinesSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "a page or --script is needed"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"p.html", "-x"}, "unknown option -x"},
      {{"a.html", "b.html"}, "one page only: \"a.html\" and \"b.html\""},
      {{"a.html", "--script", "s"}, "a page or --script, not both"},
      {{"--script", "s", "--script", "t"}, "--script given twice"},
      {{"--script", ""}, "--script needs a file, or - for standard input"},
      {{"--script", "s", "--external", "A"},
       "--external goes with a page; a scenario sends \"initalize_info\" itself"},
      {{"p.html", "--respond", "noequals"}, "--respond needs REQUEST=RESPONSE, not \"noequals\""},
      {{"p.html", "--timeout"}, "--timeout needs a value"},
      {{"p.html", "--timeout", "0"},
       "--timeout needs a positive number of milliseconds, not \"0\""},
      {{"p.html", "--timeout", "5s"},
       "--timeout needs a positive number of milliseconds, not \"5s\""},
      {{"p.html", "--text=yes"}, "--text takes no value"},
      {{"p.html", "--engine"}, "--engine needs a value"},
      {{"p.html", "--config"}, "--config needs a value"},
      {{"p.html", "--engine", "WebKit"},
       "--engine takes headless, webkit or windows, not \"WebKit\""},
      {{"p.html", "--tiemout", "5"}, "unknown option --tiemout; did you mean --timeout?"},
      {{"p.html", "--externel=A"}, "unknown option --externel; did you mean --external?"},
      {{"p.html", "--e", "x"}, "ambiguous option --e: --external or --engine"},
      {{"p.html", "--fail-on-page-error=1"}, "--fail-on-page-error takes no value"},
      {{"--script", "s", "--serve", "d"},
       "--serve goes with a page; a scenario serves files with \"resource\""},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseHostOptions(c.args, &error));
    EXPECT_EQ(error, c.error);
  }
}

// What the scenario reader lets a pattern name is what the help tells a reader each event has.
TEST(HostOptions, TheHelpListsEveryEventWithEveryMember) {
  const std::string usage = host_tool::HostUsage();
  for (const host_tool::EventForm& form : host_tool::EventForms()) {
    const std::string start = "\n  " + std::string(form.name) + " ";
    const std::size_t begin = usage.find(start);
    ASSERT_NE(begin, std::string::npos) << form.name;
    // An entry goes on over lines that start with more blanks than an entry's name does.
    std::size_t end = begin + start.size();
    while ((end = usage.find("\n", end)) != std::string::npos &&
           usage.compare(end, 4, "\n   ") == 0) {
      ++end;
    }
    const std::string entry = usage.substr(begin, end - begin);
    for (std::string_view member : form.members) {
      EXPECT_NE(entry.find(std::string(member)), std::string::npos)
          << form.name << " lacks " << member << " in:" << entry;
    }
  }
}

TEST(HostExitStatus, FollowsTheChildThenTheRun) {
  using browser_process::ChildExit;
  // A child's own nonzero status wins over the error count: 5 stays 5 even with 3 errors, and a
  // crash by signal 11 stays 139. A child that ends with 0 gives 1 if there were errors or if its
  // fourth member is set. One that the host killed gives 1 and not 137, and so does a run without
  // any child exit.
  const struct {
    std::optional<ChildExit> exit;
    int errors;
    int status;
  } cases[] = {
      {ChildExit{0, 0, false, false}, 0, 0},
      {ChildExit{0, 0, false, false}, 2, 1},
      {ChildExit{0, 0, false, true}, 0, 1},
      {ChildExit{5, 0, false, false}, 0, 5},
      {ChildExit{5, 0, false, true}, 3, 5},
      {ChildExit{128 + 11, 11, false, true}, 0, 128 + 11},
      {ChildExit{128 + 9, 9, true, false}, 1, 1},
      {std::nullopt, 1, 1},
  };
  for (const auto& c : cases) {
    // The number of errors is not passed on: 2 errors still end in status 1, so a count cannot be
    // mistaken for a status of the child.
    EXPECT_EQ(host_tool::HostExitStatus({c.exit, c.errors}), c.status);
  }
}

}  // namespace
