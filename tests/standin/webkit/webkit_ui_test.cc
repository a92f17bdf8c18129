// tessaly-webkit through tessaly-host --engine webkit, with DISPLAY cleared so that the host
// starts its own Xvfb. The pages answer through the stand-in extension (standin_extension.cc),
// staged with a copy of tessaly-webkit in a folder of their own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "case_names.h"
#include "host_process.h"
#include "processes.h"
#include "temporary_directory.h"

namespace {

using namespace std::chrono_literals;
using test_support::HostEvent;
using test_support::HostProcess;

// Bounds the waits of the tests that keep a host open and look at it while it runs; each such wait
// is asserted, so a missing event fails the test there. Scenarios that go through Run never wait
// for single events: they send everything, close the input and judge the events once the host has
// exited.
constexpr auto kEventWait = 20s;

// Each test gets a fresh fixture, so a fresh stage and TMPDIR, but all hosts started within one
// test share both. That lets a test start a second run and check what it does with the first one's
// leavings. Hosts are locals of the test bodies, so they are gone before the folders are.
class WebKitHost : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(TESSALY_WEBKIT_PATH, stage_.path() / "tessaly-webkit");
    // The extension keeps its file name and lies beside the renderer. Both must be in place before
    // StartHost; the test without an extension removes this copy in between.
    std::filesystem::copy_file(
        TESSALY_STANDIN_EXTENSION_PATH,
        stage_.path() / std::filesystem::path(TESSALY_STANDIN_EXTENSION_PATH).filename());
  }

  std::unique_ptr<HostProcess> StartHost(
      const std::map<std::string, std::string>& environment = {}) {
    // insert keeps a key that is already there, so a caller can add variables such as PATH but
    // cannot replace DISPLAY or TMPDIR.
    std::map<std::string, std::string> variables{{"DISPLAY", ""}, {"TMPDIR", tmp_.path()}};
    variables.insert(environment.begin(), environment.end());
    return std::make_unique<HostProcess>(
        std::vector<std::string>{"--engine", "webkit", "--child",
                                 (stage_.path() / "tessaly-webkit").string(), "--script", "-",
                                 "--timeout", "20000"},
        variables);
  }

  // Runs the scenario to its end; the events it printed.
  std::vector<HostEvent> Run(const std::vector<HostEvent>& commands, int* status = nullptr) {
    std::unique_ptr<HostProcess> host = StartHost();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns events.
    for (const HostEvent& command : commands) EXPECT_TRUE(host->Send(command));
    host->CloseInput();
    const std::optional<int> code = host->WaitForExit(60s);
    // A host that gives no exit code within the minute reads as -1, which matches neither the 0
    // nor the 1 the tests expect.
    if (status) *status = code.value_or(-1);
    return host->events();
  }

  test_support::TemporaryDirectory stage_;
  // The run's own, so that what it leaves there is seen.
  test_support::TemporaryDirectory tmp_;
};

// Keeps the order in which the events came, which the tests compare. An event without an "event"
// key counts as having an empty name.
std::vector<HostEvent> Named(const std::vector<HostEvent>& events, const std::string& name) {
  std::vector<HostEvent> found;
  for (const HostEvent& event : events) {
    if (event.value("event", "") == name) found.push_back(event);
  }
  return found;
}

// Results are compared as JSON text, so a string keeps its quotes: a title of one gives "\"one\"",
// while the number 0 gives "0". A script that threw gives "threw " and its message, so it cannot
// pass for a string result, which starts with a quote.
std::vector<std::string> EvalResults(const std::vector<HostEvent>& events) {
  std::vector<std::string> results;
  for (const HostEvent& event : Named(events, "eval")) {
    results.push_back(event.contains("result") ? event["result"].dump()
                                               : "threw " + event.value("exception", ""));
  }
  return results;
}

HostEvent Eval(const std::string& code, int browser = 1) {
  return {{"do", "eval"}, {"browser", browser}, {"code", code}};
}

HostEvent Load(const std::string& url, const std::string& html, int browser = 1) {
  return {{"do", "load"}, {"browser", browser}, {"url", url}, {"html", html}};
}

// Names no browser, unlike Load and Eval. The tests send it ahead of the load or navigation that
// needs the document, since commands are taken as a sequence.
HostEvent Resource(const std::string& url, const std::string& html) {
  return {{"do", "resource"}, {"url", url}, {"html", html}};
}

// Gives the first live child of that name, or -1. A child may end between the listing and the
// reading of its stat, hence the optional; a zombie still has its name but no longer runs, so it
// is passed over. Callers must check for -1 before they signal the result, because kill takes -1
// as every process it may reach.
pid_t ChildNamed(pid_t parent, const std::string& command) {
  for (const pid_t pid : test_support::ChildrenOf(parent)) {
    const std::optional<test_support::ProcessStat> stat = test_support::ReadStat(pid);
    if (stat && stat->command == command && stat->state != 'Z') return pid;
  }
  return -1;
}

// Polls, because the processes asked about are not the test's own children and waitpid would
// refuse them. The process is looked at before the clock, so one that has ended counts as ended
// even if the last sleep ran past the limit.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (test_support::Running(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The kernel separates the arguments with NUL bytes, so each read up to a NUL is one argument,
// spaces included. The process must still be running: for one that is gone the list comes back
// empty.
std::vector<std::string> Arguments(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> arguments;
  std::string argument;
  while (std::getline(file, argument, '\0')) arguments.push_back(argument);
  return arguments;
}

// Shows the environment the process was started with; what it sets for itself later with setenv
// does not normally appear. A variable that is unset and one that is set to nothing both give an
// empty string.
std::string EnvironmentVariable(pid_t pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
  std::string entry;
  while (std::getline(file, entry, '\0')) {
    // The equals sign is part of the match, so that DISPLAY does not find a longer name that
    // begins the same way.
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
  }
  return {};
}

// The loopback port the renderer's memory proxy listens on: the listening TCP socket it holds.
int ProxyPortOf(pid_t renderer) {
  std::set<std::string> held;
  const std::filesystem::path fds = "/proc/" + std::to_string(renderer) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code failed;
    // A socket's link reads like socket:[12345], with its inode in the brackets. A descriptor
    // closed since the listing fails to read and adds an empty string, which matches no socket.
    held.insert(std::filesystem::read_symlink(entry.path(), failed).string());
  }
  // This table covers the whole network namespace, not just the renderer's sockets, so a listening
  // row counts only if its inode is among those held. The first line is the column header and is
  // skipped.
  std::istringstream table(test_support::ReadProcFile(renderer, "net/tcp").value_or(""));
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    // State 0A is a listening socket. The local column is address and port in hexadecimal, so
    // 0100007F:1F90 gives 1F90, which is port 8080.
    if (state == "0A" && held.count("socket:[" + inode + "]")) {
      return std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
    }
  }
  return -1;
}

// What a process outside the run gets for `request` sent to the loopback port: one forked from
// the test, as `user` (0: the test's own). Empty when the server closed without a word.
std::string AskFromOutside(uid_t user, int port, const std::string& request) {
  // The child passes the server's bytes back through this pipe and tells by its exit status
  // whether it could ask at all. That keeps a silent server, an empty string, apart from a failed
  // attempt, "(could not ask)".
  int answer[2];
  if (pipe(answer) != 0) return "(no pipe)";
  const pid_t child = fork();
  if (child == 0) {
    close(answer[0]);
    // The group goes first: once the user is no longer root, the process may not change its group.
    // The same number serves as both ids.
    if (user != 0 && (setgid(user) != 0 || setuid(user) != 0)) _exit(1);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Limits each receive to five seconds, so that a server which keeps the connection open
    // without a word cannot hang the test; that too ends as an empty answer.
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection exits with 1, so a wrong port or a dead proxy cannot pass for a server
    // that declined to answer.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    // A server that has already closed counts as silent, hence exit 0. MSG_NOSIGNAL matters here:
    // SIGPIPE would kill the child, and the parent would report that it could not ask.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) _exit(0);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      if (write(answer[1], buffer, static_cast<std::size_t>(got)) != got) break;
    }
    // _exit, not exit: the forked copy must not run the test program's exit handlers or flush
    // output buffers it inherited.
    _exit(0);
  }
  // While the parent holds its own write end, the read loop below would never see the end of the
  // pipe.
  close(answer[1]);
  std::string got;
  char buffer[4096];
  ssize_t read = 0;
  // The pipe is drained before waitpid. The other way round, a child with more to write than the
  // pipe holds would block while the parent waited for it.
  while ((read = ::read(answer[0], buffer, sizeof buffer)) > 0) {
    got.append(buffer, static_cast<std::size_t>(read));
  }
  close(answer[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(could not ask)";
  return got;
}

struct OwnUrlCase {
  const char* description;
  const char* given;     // as the host sends it
  const char* expected;  // location.href in the page, as the engine has it
};

class PageUrl : public WebKitHost, public ::testing::WithParamInterface<OwnUrlCase> {};

TEST_P(PageUrl, APageFromMemoryLoadsUnderItsOwnUrl) {
  int status = -1;
  // The title shows that the given document was loaded, and location.href that it was loaded under
  // its own address and not one of the proxy's. The loaded event must carry the same form of the
  // URL as the page sees.
  const std::vector<HostEvent> events = Run({Load(GetParam().given, "<title>from memory</title>"),
                                             Eval("document.title + ' ' + location.href")},
                                            &status);
  EXPECT_EQ(status, 0) << HostEvent(events).dump();
  EXPECT_EQ(EvalResults(events),
            std::vector<std::string>{"\"from memory " + std::string(GetParam().expected) + "\""});
  const std::vector<HostEvent> loaded = Named(events, "loaded");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]["url"], GetParam().expected);
}

// The second case shows what the engine changes: scheme and host become lower case, the default
// port 80 goes, a/.. folds away, and the fragment #top stays.
INSTANTIATE_TEST_SUITE_P(
    Urls, PageUrl,
    ::testing::Values(
        OwnUrlCase{"http through the memory proxy", "http://demo.tessaly.test/page.html",
                   "http://demo.tessaly.test/page.html"},
        OwnUrlCase{"http as the engine writes it", "HTTP://Demo.Tessaly.TEST:80/a/../page.html#top",
                   "http://demo.tessaly.test/page.html#top"},
        OwnUrlCase{"https, given with its document", "https://secure.tessaly.test/p.html",
                   "https://secure.tessaly.test/p.html"},
        OwnUrlCase{"file, given with its document", "file:///nowhere/page.html",
                   "file:///nowhere/page.html"}),
    test_support::NameFromDescription());

TEST_F(WebKitHost, TheProxyServesSubFramesFromMemoryAndReportsWhatItDoesNotHave) {
  int status = -1;
  // Both frame addresses are relative and resolve against outer.html. The script reads
  // contentDocument, which is null across origins, so the empty document that stands for gone.html
  // must still belong to the demo host. Its empty title is why the expected text ends in a space.
  const std::vector<HostEvent> events = Run(
      {Resource("http://demo.tessaly.test/inner.html", "<title>inner</title>"),
       Load("http://demo.tessaly.test/outer.html",
            "<iframe src='inner.html'></iframe><iframe src='gone.html'>"
            "</iframe>"),
       Eval("[...document.querySelectorAll('iframe')].map(f => f.contentDocument.location.href + "
            "' ' + f.contentDocument.title).join(', ')")},
      &status);
  EXPECT_EQ(EvalResults(events),
            std::vector<std::string>{"\"http://demo.tessaly.test/inner.html inner, "
                                     "http://demo.tessaly.test/gone.html \""});
  const std::vector<HostEvent> errors = Named(events, "error");
  ASSERT_EQ(errors.size(), 1u) << HostEvent(events).dump();
  EXPECT_EQ(errors[0]["message"],
            "no resource was served for http://demo.tessaly.test/gone.html; it loads as an empty "
            "document");
  // The page carried on and the script was answered, yet the unserved resource still makes the run
  // fail.
  EXPECT_EQ(status, 1);
}

struct Outsider {
  const char* description;
  uid_t user;  // 0: the test's own user
};

class OutsideTheRun : public WebKitHost, public ::testing::WithParamInterface<Outsider> {};

TEST_P(OutsideTheRun, AProcessGetsNoPageAndCausesNoEvent) {
  // Without root the child could not change its user and would exit with 1, which would look like
  // a failure of the proxy. The case with the test's own user needs no such right and runs
  // everywhere.
  if (GetParam().user != 0 && geteuid() != 0) {
    GTEST_SKIP() << "only root can start a process of another user";
  }
  // The host is driven by hand and its input stays open, because the renderer and its proxy must
  // be alive while the outsider asks.
  std::unique_ptr<HostProcess> host = StartHost();
  ASSERT_TRUE(host->Send(Resource("http://app.example/settings.json", "token t0p")));
  ASSERT_TRUE(host->Send(Load("http://app.example/", "<title>app</title>")));
  // The run's own engine is served as before.
  ASSERT_TRUE(
      host->Send(Eval("const x = new XMLHttpRequest(); x.open('GET', 'settings.json', "
                      "false); x.send(); x.responseText")));
  // The script's request is synchronous, so the eval event already carries the response text. Once
  // it is here the proxy is known to be serving, and an empty answer to the outsider is not just a
  // proxy that had yet to start.
  ASSERT_TRUE(host->WaitForEvent([](const HostEvent& e) { return e.value("event", "") == "eval"; },
                                 kEventWait));
  EXPECT_EQ(EvalResults(host->events()), std::vector<std::string>{"\"token t0p\""});
  const pid_t renderer = ChildNamed(host->pid(), "tessaly-webkit");
  ASSERT_GT(renderer, 0);
  const int port = ProxyPortOf(renderer);
  ASSERT_GT(port, 0);

  // One address that is served, one that is not, and a tunnel. The second would cause an error
  // event if it were treated like a page's request, which the check for no errors at the end would
  // catch.
  for (const std::string request :
       {"GET http://app.example/settings.json HTTP/1.1\r\nHost: app.example\r\n\r\n",
        "GET http://app.example/not-served.html HTTP/1.1\r\nHost: app.example\r\n\r\n",
        "CONNECT app.example:443 HTTP/1.1\r\nHost: app.example:443\r\n\r\n"}) {
    EXPECT_EQ(AskFromOutside(GetParam().user, port, request), "") << request;
  }
  host->CloseInput();
  EXPECT_EQ(host->WaitForExit(30s), 0);
  EXPECT_TRUE(Named(host->events(), "error").empty()) << host->output();
}

INSTANTIATE_TEST_SUITE_P(Outsiders, OutsideTheRun,
                         ::testing::Values(Outsider{"another user", 65534},
                                           Outsider{"the same user", 0}),
                         test_support::NameFromDescription());

TEST_F(WebKitHost, APageNavigatesToHttpsHostsTheHostGaveAndOnesItDidNot) {
  int status = -1;
  // Assigning location.href only schedules the navigation, and the script returns its 0 at once.
  // The idle round is answered after the navigation that script scheduled, so the next Eval sees
  // the new page rather than the old one.
  const HostEvent idle{{"do", "idle"}};
  const std::vector<HostEvent> events =
      Run({Resource("https://given.tessaly.test/a", "<title>given</title>"),
           Load("http://demo.tessaly.test/", "<title>start</title>"),
           Eval("location.href = 'https://given.tessaly.test/a'; 0"), idle,
           Eval("document.title + ' ' + location.href"),
           Eval("location.href = 'https://other.tessaly.test/b?c=d'; 0"), idle,
           Eval("document.title + ' ' + location.href")},
          &status);
  EXPECT_EQ(EvalResults(events),
            (std::vector<std::string>{"0", "\"given https://given.tessaly.test/a\"", "0",
                                      "\" https://other.tessaly.test/b?c=d\""}));
  const std::vector<HostEvent> errors = Named(events, "error");
  // Only the address that had no resource is reported. It still becomes the page's location, with
  // an empty title, which is why the last result starts with a space.
  ASSERT_EQ(errors.size(), 1u) << HostEvent(events).dump();
  EXPECT_EQ(errors[0]["message"],
            "no resource was served for https://other.tessaly.test/b?c=d; it loads as an empty "
            "document");
  EXPECT_EQ(status, 1);
}

TEST_F(WebKitHost, ANavigationThePageVetoesIsIgnoredAndReportedAsCancelled) {
  int status = -1;
  const std::vector<HostEvent> events =
      Run({Load("http://demo.tessaly.test/page.html", "<title>kept</title>"),
           Load("http://blocked.tessaly.test/page.html", "<title>vetoed</title>"),
           Eval("document.title + ' ' + location.href"),
           Eval("location.href = 'http://BLOCKED.tessaly.test/a/../b.html'; 1"),
           {{"do", "idle"}},
           Eval("document.title + ' ' + location.href")},
          &status);
  // A veto is a normal outcome and not an error, so the run still succeeds.
  EXPECT_EQ(status, 0) << HostEvent(events).dump();
  std::vector<std::string> cancelled;
  for (const HostEvent& event : Named(events, "cancelled")) cancelled.push_back(event["url"]);
  EXPECT_EQ(cancelled, (std::vector<std::string>{"http://blocked.tessaly.test/page.html",
                                                 "http://blocked.tessaly.test/b.html"}));
  EXPECT_EQ(EvalResults(events),
            (std::vector<std::string>{"\"kept http://demo.tessaly.test/page.html\"", "1",
                                      "\"kept http://demo.tessaly.test/page.html\""}));
}

// The policy is the extension's; without one to answer, no navigation gets past the UI.
TEST_F(WebKitHost, WithoutAnExtensionToAnswerEveryNavigationIsVetoed) {
  // Must come before Run, which starts the renderer from this folder.
  std::filesystem::remove(stage_.path() /
                          std::filesystem::path(TESSALY_STANDIN_EXTENSION_PATH).filename());
  const std::vector<HostEvent> events = Run({Load("http://demo.tessaly.test/page.html", "<p>")});
  std::vector<std::string> cancelled;
  for (const HostEvent& event : Named(events, "cancelled")) cancelled.push_back(event["url"]);
  EXPECT_EQ(cancelled, std::vector<std::string>{"http://demo.tessaly.test/page.html"})
      << HostEvent(events).dump();
  EXPECT_TRUE(Named(events, "loaded").empty()) << HostEvent(events).dump();
}

TEST_F(WebKitHost, MessagesAndIdleRoundsReachEveryPage) {
  int status = -1;
  // The first message is sent before browser 1 has loaded anything and must still be echoed.
  // Closing browser 2 near the end must leave browser 1 answering, hence the third title.
  const std::vector<HostEvent> events =
      Run({{{"do", "send"}, {"browser", 1}, {"name", "before-load"}, {"args", {1}}},
           Load("http://one.tessaly.test/", "<title>one</title>", 1),
           Load("http://two.tessaly.test/", "<title>two</title>", 2),
           {{"do", "send"}, {"browser", 2}, {"name", "hello"}, {"args", {"x", 2.5}}},
           {{"do", "gc"}},
           Eval("document.title", 1),
           Eval("document.title", 2),
           {{"do", "close"}, {"browser", 2}},
           Eval("document.title", 1)},
          &status);
  std::vector<std::string> echoes;
  for (const HostEvent& event : Named(events, "message")) {
    echoes.push_back(std::to_string(event["browser"].get<int>()) + " " +
                     event["name"].get<std::string>() + " " + event["args"].dump());
  }
  // The arguments come back with their types: the integer 1 does not turn into 1.0, and a string
  // and a fraction survive in one list.
  EXPECT_EQ(echoes,
            (std::vector<std::string>{"1 echo:before-load [1]", "2 echo:hello [\"x\",2.5]"}));
  const std::vector<std::string> results = EvalResults(events);
  ASSERT_EQ(results.size(), 3u) << HostEvent(events).dump();
  EXPECT_EQ(results[0], "\"one\"");
  EXPECT_EQ(results[1], "\"two\"");
  EXPECT_EQ(results[2], "\"one\"");
  EXPECT_EQ(status, 0);
}

TEST_F(WebKitHost, TheHostStartsItsOwnXvfbForTheRendererAloneAndEndsIt) {
  std::unique_ptr<HostProcess> host = StartHost();
  ASSERT_TRUE(host->Send(Load("http://demo.tessaly.test/", "<title>t</title>")));
  ASSERT_TRUE(host->WaitForEvent(
      [](const HostEvent& e) { return e.value("event", "") == "loaded"; }, kEventWait));
  const pid_t xvfb = ChildNamed(host->pid(), "Xvfb");
  const pid_t renderer = ChildNamed(host->pid(), "tessaly-webkit");
  ASSERT_GT(xvfb, 0);
  ASSERT_GT(renderer, 0);
  // Read while Xvfb runs, since its command line goes with it. The authority path taken from it is
  // needed again after the host has exited.
  const std::vector<std::string> arguments = Arguments(xvfb);
  // Gives the argument that follows an option, or an empty string if the option is absent or comes
  // last.
  const auto after = [&](const std::string& option) {
    auto found = std::find(arguments.begin(), arguments.end(), option);
    return found == arguments.end() || found + 1 == arguments.end() ? std::string() : *(found + 1);
  };
  EXPECT_EQ(after("-nolisten"), "tcp");
  const std::string authority = after("-auth");
  ASSERT_FALSE(authority.empty());
  // The mask leaves only the permission bits proper, and these must be exactly read and write for
  // the owner: the file lets its reader connect to the display.
  EXPECT_EQ(std::filesystem::status(authority).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(EnvironmentVariable(renderer, "XAUTHORITY"), authority);
  EXPECT_TRUE(EnvironmentVariable(renderer, "DISPLAY").starts_with(":"));
  EXPECT_EQ(EnvironmentVariable(host->pid(), "DISPLAY"), "");

  host->CloseInput();
  EXPECT_EQ(host->WaitForExit(30s), 0);
  EXPECT_FALSE(test_support::Running(xvfb));
  // The whole folder of the authority file must be gone, not just the file.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(authority).parent_path()));
}

TEST_F(WebKitHost, WithoutXvfbTheHostSaysSoAndFails) {
  test_support::TemporaryDirectory emptyPath;
  // PATH names an empty folder, so there is no Xvfb to be found. No command is sent: the failure
  // has to come from starting up alone.
  std::unique_ptr<HostProcess> host = StartHost({{"PATH", emptyPath.path().string()}});
  host->CloseInput();
  EXPECT_EQ(host->WaitForExit(30s), 1);
  const std::vector<HostEvent> errors = Named(host->events(), "error");
  ASSERT_EQ(errors.size(), 1u) << host->output();
  // Only the start of the message is compared, so what follows it may differ.
  EXPECT_TRUE(errors[0]["message"].get<std::string>().starts_with(
      "Xvfb ended before it reported its display"))
      << errors[0].dump();
}

TEST_F(WebKitHost, TheRendererAndXvfbEndWhenTheHostIsKilled) {
  std::unique_ptr<HostProcess> host = StartHost();
  ASSERT_TRUE(host->Send(Load("http://demo.tessaly.test/", "<title>t</title>")));
  ASSERT_TRUE(host->WaitForEvent(
      [](const HostEvent& e) { return e.value("event", "") == "loaded"; }, kEventWait));
  const pid_t xvfb = ChildNamed(host->pid(), "Xvfb");
  const pid_t renderer = ChildNamed(host->pid(), "tessaly-webkit");
  ASSERT_GT(xvfb, 0);
  ASSERT_GT(renderer, 0);
  // Collected before the kill, because orphans get a new parent and could no longer be found
  // through the renderer. Those that have already ended are dropped, so that the check below is
  // about live processes.
  std::vector<pid_t> engineProcesses = test_support::ChildrenOf(renderer);
  std::erase_if(engineProcesses, [](pid_t pid) { return !test_support::Running(pid); });
  EXPECT_FALSE(engineProcesses.empty());
  const std::vector<std::string> arguments = Arguments(xvfb);
  auto auth = std::find(arguments.begin(), arguments.end(), "-auth");
  ASSERT_TRUE(auth != arguments.end() && auth + 1 != arguments.end());
  const std::filesystem::path cookieDirectory = std::filesystem::path(*(auth + 1)).parent_path();

  // SIGKILL cannot be caught, so the host gets no chance to end its children or tidy up.
  ASSERT_EQ(kill(host->pid(), SIGKILL), 0);
  host->WaitForExit(10s);
  // The host's end of the channel closed with it; nothing it started stays behind.
  EXPECT_TRUE(EndsWithin(renderer, 5s));
  EXPECT_TRUE(EndsWithin(xvfb, 5s));
  for (const pid_t pid : engineProcesses) EXPECT_TRUE(EndsWithin(pid, 5s)) << pid;
  // A killed host cannot remove the cookie of its ended display; the next run does.
  EXPECT_TRUE(std::filesystem::exists(cookieDirectory));
  int status = -1;
  // This run has the same TMPDIR as the killed one, which is how it comes upon the folder left
  // behind.
  Run({Load("http://demo.tessaly.test/", "<title>t</title>")}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(std::filesystem::exists(cookieDirectory));
}

// The folders of a run under TMPDIR: the display's cookie, the extensions' links and the socket
// the renderer's opener reaches the host by.
std::vector<std::string> RunFolders(const std::filesystem::path& tmp) {
  // The directory is listed in no particular order, so callers should compare the number of names
  // or their absence, not their sequence.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("tessaly-")) names.push_back(name);
  }
  return names;
}

TEST_F(WebKitHost, NothingOfTheRunStaysOnDiskWhenTheHostIsInterruptedOrTerminated) {
  // The three rounds share one TMPDIR, so anything a round left behind would also upset the next
  // one's count.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::unique_ptr<HostProcess> host = StartHost();
    ASSERT_TRUE(host->Send(Load("http://demo.tessaly.test/", "<title>t</title>")));
    ASSERT_TRUE(host->WaitForEvent(
        [](const HostEvent& e) { return e.value("event", "") == "loaded"; }, kEventWait));
    // Shows that the folders exist before the signal; without this, finding none afterwards would
    // prove nothing.
    EXPECT_EQ(RunFolders(tmp_.path()).size(), 3u);
    // As a terminal's interrupt does, to the host and to the renderer it started.
    const pid_t renderer = ChildNamed(host->pid(), "tessaly-webkit");
    ASSERT_EQ(kill(host->pid(), signal), 0);
    // A terminal sends its interrupt to the whole foreground process group, whereas kill above
    // reaches the host alone. The test for a positive pid keeps a -1 from ChildNamed from
    // signalling every process the test may reach.
    if (signal == SIGINT && renderer > 0) kill(renderer, SIGINT);
    // The shell's convention for an end by signal: 130 for SIGINT, 143 for SIGTERM and 129 for
    // SIGHUP.
    EXPECT_EQ(host->WaitForExit(30s), 128 + signal);
    EXPECT_EQ(RunFolders(tmp_.path()), std::vector<std::string>());
  }
}

}  // namespace
