#include "host_options.h"

#include <charconv>

namespace host_tool {

const char* const kHostUsage =
    R"(Usage: tessaly-host PAGE.html [--external NAME ...] [--respond REQUEST=RESPONSE ...] [options]
       tessaly-host --script FILE [--respond REQUEST=RESPONSE ...] [options]

Starts a renderer over a real channel and prints every event, one JSON object per line on
standard output, in the order it happens. The renderer is tessaly-child on the stand-in engine,
or with --engine webkit tessaly-webkit, which shows the pages in WebKit views; both speak the
same channel, so scenarios, events and exit statuses are the same.

With a page: opens browser 1, sends "initalize_info" with the list "external" when --external
is given, loads the page by its file:// URL, answers queries as --respond says, waits until the
renderer is idle, and quits the child.

With --script: runs a scenario, one JSON command per line (FILE "-" reads standard input).
Blank lines and lines starting with '#' are skipped. "browser" defaults to 1.
  {"do":"open","browser":1}
  {"do":"load","browser":1,"url":U,"html":H}   or "file":PATH (url then defaults to its file:// URL)
  {"do":"resource","url":U,"html":H}           or "file":PATH; served to sub-frames and page navigations
  {"do":"send","browser":1,"name":N,"args":[...]}
  {"do":"eval","browser":1,"frame":"main"|ID,"code":C}
  {"do":"respond","request":R,"response":S}     R "*" for any request
  {"do":"respond","request":R,"success":false,"code":C,"message":M}
  {"do":"idle"}  {"do":"gc"}  {"do":"close","browser":1}  {"do":"quit"}
A scenario that ends without "quit" quits the child at its end.

Answers: a query ("cefQueryMsg") whose request text has a rule is answered at once; others
stay unanswered. One rule per request text: a later rule for the same text replaces the
earlier one, and a rule for the exact text wins over "*". --respond splits at the first '='.

Events ("event" member): message, sent (what the host sent), console, debug, loaded,
cancelled, eval, error, exit. Values: ints as integers, doubles always with a fraction or
exponent, binaries as {"$binary":BASE64}; NaN and infinities are printed as null, with an
error event. Frames are "main" or the frame id as a string.

Options:
  --external NAME     a name for the list "external" (page mode; repeatable)
  --respond R=S       answer queries with request R with success and response S (repeatable)
  --script FILE       run a scenario instead of loading a page
  --engine NAME       headless (default): tessaly-child on the stand-in engine;
                      webkit: tessaly-webkit. It needs an X display: when DISPLAY is not set,
                      the host starts Xvfb itself (on a display number Xvfb picks, with no TCP
                      listener and a fresh cookie only the renderer is given), sets DISPLAY
                      for the renderer only, and ends Xvfb when it ends
  --child PATH        the renderer to start (default: the engine's renderer beside
                      tessaly-host, tessaly-child or tessaly-webkit)
  --child-arg ARG     one more argument for the renderer (repeatable)
  --timeout MS        how long any wait may take, default 10000; an error event when it ends
  --text              one readable line per event instead of JSON
  --help              this text

The child's standard output is sent to standard error, so standard output holds events only.

Exit status:
  0        the run ended as asked, with no error event
  1        error events were reported, the child (or the Xvfb it needs) could not be
           started, it ended before it was told to quit, or the host had to kill it
  2        the command line is wrong, or the page or script cannot be read
  N        the child exited by itself with the code N (not 0)
  128+S    a signal S, not sent by the host, ended the child
)";

namespace {

std::optional<int> PositiveInt(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args,
                                            std::string* error) {
  HostOptions options;
  bool scriptGiven = false;
  const auto fail = [error](std::string message) -> std::optional<HostOptions> {
    *error = std::move(message);
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> inlineValue;
    if (option.starts_with("--") && option.find('=') != std::string::npos) {
      inlineValue = option.substr(option.find('=') + 1);
      option.erase(option.find('='));
    }
    // The option's value: after '=' or the next argument.
    const auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    const auto takesNoValue = [&] { return !inlineValue; };

    if (option == "--help" || option == "-h") {
      if (!takesNoValue()) return fail(option + " takes no value");
      options.help = true;
    } else if (option == "--text") {
      if (!takesNoValue()) return fail(option + " takes no value");
      options.text = true;
    } else if (option == "--external" || option == "--respond" || option == "--script" ||
               option == "--child" || option == "--child-arg" || option == "--timeout" ||
               option == "--engine") {
      const std::optional<std::string> given = value();
      if (!given) return fail(option + " needs a value");
      if (option == "--external") {
        options.externals.push_back(*given);
      } else if (option == "--respond") {
        const std::size_t equals = given->find('=');
        if (equals == std::string::npos) {
          return fail("--respond needs REQUEST=RESPONSE, not \"" + *given + "\"");
        }
        options.responds.emplace_back(given->substr(0, equals), given->substr(equals + 1));
      } else if (option == "--script") {
        if (scriptGiven) return fail("--script given twice");
        scriptGiven = true;
        options.script = *given;
      } else if (option == "--child") {
        options.childPath = *given;
      } else if (option == "--engine") {
        if (*given == "headless") {
          options.engine = Engine::kHeadless;
        } else if (*given == "webkit") {
          options.engine = Engine::kWebKit;
        } else {
          return fail("--engine takes headless or webkit, not \"" + *given + "\"");
        }
      } else if (option == "--child-arg") {
        options.childArgs.push_back(*given);
      } else {
        const std::optional<int> timeout = PositiveInt(*given);
        if (!timeout)
          return fail("--timeout needs a positive number of milliseconds, not \"" + *given + "\"");
        options.timeoutMs = *timeout;
      }
    } else if (option.starts_with("-") && option != "-") {
      return fail("unknown option " + args[i]);
    } else if (!options.page.empty()) {
      return fail("one page only: \"" + options.page + "\" and \"" + args[i] + "\"");
    } else {
      options.page = args[i];
    }
  }
  if (options.help) return options;
  if (scriptGiven && !options.page.empty()) return fail("a page or --script, not both");
  if (!scriptGiven && options.page.empty()) return fail("a page or --script is needed");
  if (scriptGiven && !options.externals.empty()) {
    return fail("--external goes with a page; a scenario sends \"initalize_info\" itself");
  }
  if (scriptGiven && options.script.empty())
    return fail("--script needs a file, or - for standard input");
  return options;
}

}  // namespace host_tool
