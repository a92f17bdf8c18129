/*
 * Turns the command line into a HostOptions, or into one error text, and holds the help text.
 * ParseHostOptions runs getopt_long over a copy of the arguments with the table kOptions, stores
 * each value as it comes, and stops at the first problem. The checks on how options combine wait
 * until the whole line has been read, since a page may stand before or after the options.
 * PositiveInt, UnknownOption and LongName serve that loop: one reads a number, the others word the
 * errors. getopt_long works through global variables, so two parses must not run at the same time.
 */
#include "host_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "engine/cef_string.h"
#include "nearest_name.h"
#include "renderer/browser_messages.h"
#include "router/query_messages.h"

namespace host_tool {
namespace {

// The messages' names as the help and the errors write them.
std::string Utf8(const char16_t* name) { return CefString(name).ToString(); }

}  // namespace

// The text is put together on the first call and kept until the program ends, so callers may hold
// on to the reference. Message names are spliced in from their constants, and the help follows
// when a constant changes. The option list, in contrast, is written by hand and has to be kept in
// step with kOptions and the switch in ParseHostOptions. Inside the raw strings a closing
// parenthesis directly followed by a double quote ends the literal, so the text itself cannot
// contain that pair.
const std::string& HostUsage() {
  static const std::string usage =
      R"(Usage: tessaly-host PAGE.html [--external NAME ...] [--respond REQUEST=RESPONSE ...] [options]
       tessaly-host --script FILE [--respond REQUEST=RESPONSE ...] [options]

Starts a renderer over a real channel and prints every event, one JSON object per line on
standard output, in the order it happens. The renderer is tessaly-child on the stand-in engine,
with --engine webkit tessaly-webkit, which shows the pages in WebKit views, or with --engine
windows the Windows build's tessaly-child.exe under Wine; all speak the same channel, so
scenarios, events and exit statuses are the same.

With a page: opens browser 1, sends ")" +
      Utf8(initialize_info_message::kName) + R"(" with the list ")" +
      Utf8(initialize_info_message::kExternalFunctions) + R"(" when --external
is given, serves every file of the page's folder (or of --serve DIR) by its file:// URL, so
that frames and links beside the page load, loads the page by its file:// URL, answers queries
as --respond says, waits until the renderer is idle, and quits the child.

With --script: runs a scenario, one JSON command per line (FILE "-" reads standard input).
The whole scenario is read and checked first: when any line is wrong, every such line is
reported (FILE:LINE: what) and nothing runs. A scenario on standard input runs as it is
typed instead: each line is checked when it arrives, and a bad one is an error event and
skipped. Blank lines and lines starting with '#' are skipped; a line nests at most 256 levels
of arrays and objects. "browser" defaults to 1; a "file" path is taken from the scenario's own
folder.
  {"do":"open","browser":1}
  {"do":"load","browser":1,"url":U,"html":H}   or "file":PATH (url then defaults to its file:// URL,
                                               and the files of its folder are served too)
  {"do":"resource","url":U,"html":H}           or "file":PATH; served to sub-frames and page navigations
  {"do":"send","browser":1,"name":N,"args":[...]}
  {"do":"eval","browser":1,"frame":"main"|ID|{"url":PATTERN},"code":C}
                                               {"url":PATTERN}: the one frame whose URL matches;
                                               code that throws fails the run, unless the line
                                               says "throws":true (then it must throw)
  {"do":"respond","request":R,"response":S}     R "*" for any request
  {"do":"respond","request":R,"success":false,"code":C,"message":M}
  {"do":"answer","request":R,"response":S}      answers every open query whose request is R
  {"do":"answer","request":R,"success":false,"code":C,"message":M}
  {"do":"click","browser":1,"frame":F,"selector":CSS}   clicks the first element CSS selects
  {"do":"fill","browser":1,"frame":F,"selector":CSS,"value":V}
                                               sets its value, fires "input" and "change"
  {"do":"submit","browser":1,"frame":F,"selector":CSS}
                                               submits the form (or the button's form) as a
                                               user would: its checks run, "submit" fires
  {"do":"screenshot","browser":1,"file":PATH}  writes what the view shows as a PNG
  F is as eval's "frame". An action fails, naming the line, when nothing matches CSS. The
  actions need a real engine (--engine webkit): on the stand-in engine, whose DOM lacks
  what they need, they fail and say so.
  {"do":"idle"}  {"do":"gc"}  {"do":"close","browser":1}  {"do":"quit"}
  {"do":"expect","match":PATTERN}              waits until an event matches PATTERN
  {"do":"expect","match":PATTERN,"absent":true}  fails if an event has matched PATTERN
  "expect" and "answer" take "timeout":MS, the longest wait of that line (default --timeout)
A scenario that ends without "quit" quits the child at its end.
A page, a scenario or a "file" is a regular file of at most 64 MiB; a served folder holds at
most 1000 files and 64 MiB (sizes are checked before anything is read, and files that are no
regular files, such as named pipes, are left out). Lines that load pages of one folder share
one reading of it.

Expectations: PATTERN is a JSON object; an event matches when its JSON object holds it: each
member present and matching, arrays entry by entry, other values equal; a string may be given
as {"$regex":"..."}, which must find a match in it; {"$any":true} matches any value that is
present, and {"$type":T} any value of the type T: "number", "string", "boolean", "null",
"array" or "object". Every event since the run began counts. A pattern whose "event" names no
event, or with a member that no event of that name has, is a wrong line (with the nearest
name: "consol" -> "console"). Regular expressions are RE2's, matched over UTF-8 in time linear
in the text, so no output of a page can stall or crash the check: classes (\d \w \s [^x]
[[:alpha:]]), repetitions (* + ? {n,m}, lazy with ?), groups, alternatives, anchors (^ $ \b),
flags such as (?i). There are no backreferences (\1), lookahead or lookbehind; such an
expression is a wrong line (exit 2). When no event matches within --timeout (or, with
"absent", one already has), the run stops with a "failed" event naming the line and the last
events seen, and exits 1.

Answers: a query (")" +
      Utf8(kDefaultQueryMessageName) +
      R"(") whose request text has a rule is answered at once; others
stay unanswered. One rule per request text: a later rule for the same text replaces the
earlier one, and a rule for the exact text wins over "*". --respond splits at the first '='.
"answer" answers the queries already sent: every open query whose request text is R (or
matches R given as a pattern, like {"$regex":"^save"}), each by its own ids; a persistent one
stays open for the next answer, until a failure answer or the page cancels it. While none is
open it waits for one (up to --timeout); then the run stops with a "failed" event naming the
line and the queries that were open, and exits 1.

Events, by their "event" member, and the members each has:
  message     browser, name, args   a process message from the renderer
  sent        browser, name, args   one the host sent (its answers among them)
  console     browser, frame, level, text
  page-error  browser, frame, message, url, line, column, stack   an exception page script
              did not catch ("" and 0 where the engine does not know)
  debug       text                  the renderer's debugger output
  loaded      browser, frame, url, main   a frame's "load" event fired (main: the main frame)
  cancelled   browser, frame, url   the renderer stopped a navigation
  eval        browser, frame, result (as JSON) or exception (its message)
  shell-open  url, truncated (only when true: the URL was too long to pass on whole)
  error       message; file, line (the scenario line it happened on, if any)
  passed      file, line, expect, absent   an expectation that held
  failed      file, line, why, last (the last events seen), and expect and absent for an
              expectation, command (the line's JSON) for any other line
  exit        code, signal and killed (only when not 0 or false)   the renderer ended
Values: ints as integers, doubles always with a fraction or
exponent, binaries as {"$binary":BASE64}; NaN and infinities are printed as null, with an
error event. Every event names a frame by its id, as a string, on both engines ("main" only
before the host knows the main frame's id; WebKit's UI does not know which frame a vetoed
navigation was in, so its "cancelled" names the main frame). A line that names a frame by
{"url":PATTERN} fails, naming the line and the frames there are, unless exactly one frame of
the browser's current document, the main frame or a sub-frame that has loaded, matches.

Options:
  --external NAME     a name for the list ")" +
      Utf8(initialize_info_message::kExternalFunctions) + R"(" (page mode; repeatable)
  --respond R=S       answer queries with request R with success and response S (repeatable)
  --script FILE       run a scenario instead of loading a page
  --serve DIR         page mode: serve the files of DIR instead of the page's folder
  --fail-on-page-error  a page-error event makes the run fail (exit status 1) unless an
                      "expect" line that held matched it: an error the scenario expects
                      fails nothing
  --engine NAME       headless (default): tessaly-child on the stand-in engine;
                      webkit: tessaly-webkit. It needs an X display: when DISPLAY is not set,
                      the host starts Xvfb itself (on a display number Xvfb picks, with no TCP
                      listener and a fresh cookie only the renderer is given), sets DISPLAY
                      for the renderer only, and ends Xvfb when it ends. The pages, http
                      and https, are served from memory to the run's own WebKit processes
                      alone (https with a certificate made for the run);
                      windows: the Windows build's tessaly-child.exe (on the stand-in engine
                      built for Windows) under Wine, from build-windows/install of the source
                      tree tessaly-host was built from (started from a copy without the
                      installation's config.ini, unconfigured as on the other engines), in the
                      Wine prefix there (build-windows/wine-prefix), with no display and
                      Wine's diagnostics off; scripts/build-windows makes both. A Wine that
                      starts afresh takes a second or two before the renderer is ready
  --config FILE       the renderer's config.ini for this run (log level, URL filter), on
                      any engine. A renderer reads the config.ini beside its own
                      executable, and by default none is there: no log, no URL filter. With
                      --config the host starts the renderer from a private folder of its own
                      with FILE as its config.ini, and the renderer writes its log to
                      log/tessaly/tessaly.log in FILE's folder
  --junit FILE        also write a JUnit XML report to FILE: one test suite for the run,
                      one test case per "expect" line (named FILE:LINE of the scenario;
                      skipped when the run stopped before it) and per other line that
                      failed, each failure with why and the last events; a case per page
                      error that fails the run, and one for the run's error events
  --shell-open PROGRAM  the renderer's opener, which "mailto:" links (and whatever else the
                      system hands to the shell) go to: PROGRAM gets the URL as its one
                      argument, as TESSALY_SHELL_OPEN says outside the host. Without it the
                      renderer opens nothing: each URL is a "shell-open" event instead
  --child PATH        the renderer to start (default: the engine's renderer beside
                      tessaly-host, tessaly-child or tessaly-webkit; for windows the
                      installation's tessaly-child.exe, and PATH a copy of it, its DLLs
                      beside it)
  --child-arg ARG     one more argument for the renderer (repeatable)
  --timeout MS        how long any wait may take, default 10000; an error event when it ends
  --text              one readable line per event instead of JSON: the arguments of the
                      system's messages named, each answer with the query it answers and the
                      time it took, control characters escaped; at the end the queries left
                      unanswered and a one-line summary
  --help              this text
  --                  what follows is the page, even if it starts with '-'

The child's standard output is sent to standard error, so standard output holds events only.

Exit status:
  0        the run ended as asked, with no error event
  1        error events were reported, a scenario line failed, a page error no
           expectation matched with --fail-on-page-error, the child (or the Xvfb or
           Wine it needs) could not be started, it ended before it was told to quit, or
           the host had to kill it
  2        the command line is wrong, or the page or scenario cannot be read or is wrong
  130, 143 SIGINT or SIGTERM ended tessaly-host, 129 SIGHUP (it ends the child first)
  N        the child exited by itself with the code N (not 0)
  128+S    a signal S, not sent by the host, ended the child
)";
  return usage;
}

namespace {

// Options with no short form start at 256, above any character, so their ids cannot be mistaken
// for an option letter or for the ':' and '?' that getopt_long returns on errors. kHelp is 'h' so
// that -h and --help arrive as the same id.
enum OptionId {
  kHelp = 'h',
  kText = 256,
  kExternal,
  kRespond,
  kScript,
  kServe,
  kFailOnPageError,
  kChild,
  kChildArg,
  kTimeout,
  kEngine,
  kConfig,
  kJunit,
  kShellOpen,
};

// The null third field makes getopt_long return the fourth, the OptionId, instead of storing it
// somewhere. The last row, all null, ends the table for getopt_long and for the loops below. A new
// option needs an OptionId, a row here and a case in the switch; one that takes no value must also
// join the "takes no value" test in the default case.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"text", no_argument, nullptr, kText},
    {"external", required_argument, nullptr, kExternal},
    {"respond", required_argument, nullptr, kRespond},
    {"script", required_argument, nullptr, kScript},
    {"serve", required_argument, nullptr, kServe},
    {"fail-on-page-error", no_argument, nullptr, kFailOnPageError},
    {"child", required_argument, nullptr, kChild},
    {"child-arg", required_argument, nullptr, kChildArg},
    {"timeout", required_argument, nullptr, kTimeout},
    {"engine", required_argument, nullptr, kEngine},
    {"config", required_argument, nullptr, kConfig},
    {"junit", required_argument, nullptr, kJunit},
    {"shell-open", required_argument, nullptr, kShellOpen},
    {nullptr, 0, nullptr, 0},
};

// The whole text has to be a decimal number that fits an int and is above 0. from_chars skips no
// blanks and takes no '+', and it reports an empty text or an overflow as an error. "250" gives
// 250; "250ms" is refused because reading stops before its end, and "0" and "-5" because they are
// not positive.
std::optional<int> PositiveInt(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

// "unknown option --tiemout; did you mean --timeout?" for a near miss, or the options a
// shortened name could mean.
std::string UnknownOption(const std::string& argument) {
  // The value is cut off so that it does not count in the comparison: "--tiemout=500" is looked up
  // as "--tiemout". Without a '=', find returns npos and substr keeps the whole argument.
  const std::string name = argument.substr(0, argument.find('='));
  if (!name.starts_with("--")) return "unknown option " + name;
  // The test above guarantees the two dashes, so the offset 2 is within the text. The view points
  // into name, which must stay alive and unchanged while given is used.
  const std::string_view given = std::string_view(name).substr(2);
  std::vector<std::string> prefixed;
  std::vector<std::string_view> names;
  for (const option& known : kOptions) {
    if (!known.name) break;
    const std::string_view candidate = known.name;
    // An empty given, as from "--=x", is a prefix of every name and would list the whole table as
    // possible meanings, so it is left out.
    if (!given.empty() && candidate.starts_with(given))
      prefixed.push_back("--" + std::string(candidate));
    names.push_back(candidate);
  }
  const std::optional<std::string_view> nearest = NearestName(given, names);
  // getopt_long accepts a shortened name that fits one option, so several fits are the reason for
  // a refusal and go before any spelling hint. "--ch" fits two names and gives "ambiguous option
  // --ch: --child or --child-arg".
  if (prefixed.size() > 1) {
    std::string text = "ambiguous option " + name + ": ";
    for (std::size_t i = 0; i < prefixed.size(); ++i) text += (i ? " or " : "") + prefixed[i];
    return text;
  }
  std::string text = "unknown option " + name;
  if (nearest) text += "; did you mean --" + std::string(*nearest) + "?";
  return text;
}

// On an error getopt_long leaves the option's id in optopt, not the name the user typed. Looking
// the id up in kOptions gives the full name, so a shortened "--time" without its value is still
// reported as "--timeout". An id that is not in the table gives "?".
const char* LongName(int id) {
  for (const option& known : kOptions) {
    if (known.name && known.val == id) return known.name;
  }
  return "?";
}

}  // namespace

// `args` holds the arguments without the program's name, which is added here. Problems are
// reported in a fixed order: first what the option loop finds, then a second page, then
// combinations that do not fit together. One error is written at most, and `error` is left alone
// on success.
std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args,
                                            std::string* error) {
  HostOptions options;
  bool scriptGiven = false;
  // Its return type is that of ParseHostOptions, so a check can set the error and leave the
  // function in one statement.
  const auto fail = [error](std::string message) -> std::optional<HostOptions> {
    *error = std::move(message);
    return std::nullopt;
  };
  // getopt_long wants pointers to writable characters, which the const args cannot give. argv
  // points into these strings and into program, so neither may be changed or moved once the
  // pointers are taken; the vector is therefore filled before the loop that collects them.
  std::vector<std::string> copies(args);
  std::string program = "tessaly-host";
  std::vector<char*> argv{program.data()};
  for (std::string& arg : copies) argv.push_back(arg.data());
  // An argument vector ends with a null pointer that argc does not count. For the arguments
  // "--text" and "a.html", argv holds four entries, the program's name and the null among them,
  // and argc is 3.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;

  // getopt_long keeps its place in globals: 0 starts it afresh, and it reports nothing itself.
  optind = 0;
  opterr = 0;
  // Set by the cases below; the loop condition then ends the parse, so the message is about the
  // first wrong option from the left.
  std::optional<std::string> problem;
  while (!problem) {
    // The leading ':' makes a missing value come back as ':' and not as '?', which lets the two
    // errors be worded differently. By default the GNU version also moves the arguments that are
    // no options to the end of argv as it goes, so "a.html --text" and "--text a.html" parse
    // alike.
    const int id = getopt_long(argc, argv.data(), ":h", kOptions, nullptr);
    // -1 means that no options are left, either at the end of the arguments or after a "--". From
    // here optind is the index of the first argument that is no option.
    if (id == -1) break;
    // optarg is null for an option without a value, and a std::string must not be built from a
    // null pointer.
    const std::string value = optarg ? optarg : "";
    switch (id) {
      case kHelp: options.help = true; break;
      case kText: options.text = true; break;
      case kFailOnPageError: options.failOnPageError = true; break;
      case kExternal: options.externals.push_back(value); break;
      case kRespond: {
        // The first '=' splits, so a response may contain the sign but a request may not: "a=b=c"
        // becomes the request "a" with the response "b=c". Rules are kept in the order given,
        // repeated requests included.
        const std::size_t equals = value.find('=');
        if (equals == std::string::npos) {
          problem = "--respond needs REQUEST=RESPONSE, not \"" + value + "\"";
          break;
        }
        options.responds.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        break;
      }
      case kScript:
        // A flag of its own is needed because an empty options.script cannot tell "--script" with
        // an empty value from no --script at all. The checks after the loop give these two cases
        // different errors.
        if (scriptGiven) problem = "--script given twice";
        scriptGiven = true;
        options.script = value;
        break;
      // For this and the other options that hold a single value, a later one replaces the earlier;
      // --script alone refuses to be repeated.
      case kServe: options.serve = value; break;
      case kChild: options.childPath = value; break;
      case kConfig: options.config = value; break;
      case kJunit: options.junit = value; break;
      case kShellOpen:
        // An empty shellOpen stands for "no opener, report the URLs as events", so an empty value
        // given by the user would silently select that instead of a program.
        if (value.empty()) problem = "--shell-open needs a program";
        options.shellOpen = value;
        break;
      case kChildArg: options.childArgs.push_back(value); break;
      case kTimeout: {
        const std::optional<int> timeout = PositiveInt(value);
        if (!timeout) {
          problem = "--timeout needs a positive number of milliseconds, not \"" + value + "\"";
        } else {
          options.timeoutMs = *timeout;
        }
        break;
      }
      case kEngine:
        // The names are compared exactly: "WebKit" or a shortened "web" is an error, although
        // option names themselves may be shortened.
        if (value == "headless") {
          options.engine = Engine::kHeadless;
        } else if (value == "webkit") {
          options.engine = Engine::kWebKit;
        } else if (value == "windows") {
          options.engine = Engine::kWindows;
        } else {
          problem = "--engine takes headless, webkit or windows, not \"" + value + "\"";
        }
        break;
      // The one short option, -h, takes no value, so a missing value belongs to a long option and
      // LongName finds its name.
      case ':': problem = "--" + std::string(LongName(optopt)) + " needs a value"; break;
      default: {
        // optopt names a known option given a value it does not take; else the option is
        // unknown.
        const std::string given = argv[optind - 1];
        // Options without a value have to be listed here. One left out would reach the next
        // branch, where its id, 256 or more, is cut down to a char and printed as a meaningless
        // letter. For 'h' the dashes are checked too, because that id is also a short option's
        // letter.
        if (optopt == kText || optopt == kFailOnPageError ||
            (optopt == kHelp && given.starts_with("--"))) {
          problem = "--" + std::string(LongName(optopt)) + " takes no value";
        } else if (optopt != 0) {
          // A nonzero optopt is here the unknown letter itself: "-x" gives "unknown option -x".
          // For an unknown or ambiguous long name optopt is 0, and UnknownOption works from the
          // argument's text.
          problem = "unknown option -" + std::string(1, static_cast<char>(optopt));
        } else {
          problem = UnknownOption(given);
        }
      }
    }
  }
  // Comes before the check for --help, so a line with --help and a wrong option is still an error.
  if (problem) return fail(*problem);
  // What remains from optind on are the pages, wherever they stood on the line, and everything
  // after a "--". A second one is refused rather than replacing the first.
  for (int i = optind; i < argc; ++i) {
    if (!options.page.empty()) {
      return fail("one page only: \"" + options.page + "\" and \"" + argv[i] + "\"");
    }
    options.page = argv[i];
  }
  // Help needs neither a page nor a scenario, so it has to return before the checks that ask for
  // one.
  if (options.help) return options;
  // From here on exactly one mode has to be chosen. After these two checks a run without --script
  // is known to have a page, and the later checks refuse page options in a scenario instead of
  // ignoring them.
  if (scriptGiven && !options.page.empty()) return fail("a page or --script, not both");
  if (!scriptGiven && options.page.empty()) return fail("a page or --script is needed");
  if (scriptGiven && !options.externals.empty()) {
    return fail("--external goes with a page; a scenario sends \"" +
                Utf8(initialize_info_message::kName) + "\" itself");
  }
  if (scriptGiven && !options.serve.empty()) {
    return fail("--serve goes with a page; a scenario serves files with \"resource\"");
  }
  // Reached by "--script=" or an empty argument after --script. Standard input has to be asked for
  // with "-", so an empty value, such as an unset shell variable, does not leave the host waiting
  // for typed lines.
  if (scriptGiven && options.script.empty())
    return fail("--script needs a file, or - for standard input");
  return options;
}

}  // namespace host_tool
