// Events as lines: the JSON members of each kind, and the readable form.
#include "event_format.h"

#include <gtest/gtest.h>

#include <limits>

#include "event_members.h"

namespace {

using browser_process::Event;
using browser_process::EventKind;

// Serves both received and sent messages, which differ only in kind. The 3.0 is there to show that
// a whole double keeps its fraction and is not printed as an int.
Event Message(EventKind kind) {
  Event event(kind);
  event.browser = 2;
  event.name = "cefQueryMsg";
  event.args = CefListValue::Create();
  event.args->SetInt(0, 1);
  event.args->SetString(1, "req");
  event.args->SetDouble(2, 3.0);
  return event;
}

// For the kinds that belong to a frame. Frames are strings, so an id such as "3" and the word
// "main" both fit.
Event Framed(EventKind kind, const char* frame) {
  Event event(kind);
  event.browser = 1;
  event.frame = frame;
  return event;
}

TEST(EventFormat, EveryKindHasItsJsonAndItsReadableLine) {
  Event console = Framed(EventKind::kConsole, "3");
  console.level = "log";
  console.text = "hi\nthere";
  Event debug(EventKind::kDebug);
  debug.text = "trace\n";
  Event loaded = Framed(EventKind::kLoaded, "3");
  loaded.url = "file:///p.html";
  loaded.main = true;
  Event cancelled = Framed(EventKind::kCancelled, "4");
  cancelled.url = "http://f/";
  Event result = Framed(EventKind::kEval, "main");
  result.ok = true;
  result.text = "{ \"a\" : [1, 2] }";
  Event notJson = Framed(EventKind::kEval, "main");
  notJson.ok = true;
  notJson.text = "undefined";
  Event thrown = Framed(EventKind::kEval, "5");
  thrown.text = "ReferenceError: x";
  Event error(EventKind::kError);
  error.text = "line 2: unknown command \"x\"";
  Event exited(EventKind::kExit);
  exited.code = 3;
  Event crashed(EventKind::kExit);
  crashed.code = 128 + 11;
  crashed.signal = 11;
  Event killed(EventKind::kExit);
  killed.code = 128 + 9;
  killed.signal = 9;
  killed.killed = true;

  const struct {
    Event event;
    const char* json;
    const char* text;
  } cases[] = {
      {Message(EventKind::kMessage),
       R"({"event":"message","browser":2,"name":"cefQueryMsg","args":[1,"req",3.0]})",
       R"(← [2] cefQueryMsg(1, "req", 3.0))"},
      {Message(EventKind::kSent),
       R"({"event":"sent","browser":2,"name":"cefQueryMsg","args":[1,"req",3.0]})",
       R"(→ [2] cefQueryMsg(1, "req", 3.0))"},
      {console, R"({"event":"console","browser":1,"frame":"3","level":"log","text":"hi\nthere"})",
       R"(  [1] console.log in frame 3: hi\nthere)"},
      {debug, R"({"event":"debug","text":"trace\n"})", "  debug: trace"},
      {loaded, R"({"event":"loaded","browser":1,"frame":"3","url":"file:///p.html","main":true})",
       "  [1] loaded main frame 3: file:///p.html"},
      {cancelled, R"({"event":"cancelled","browser":1,"frame":"4","url":"http://f/"})",
       "  [1] cancelled the navigation of frame 4 to http://f/"},
      {result, R"({"event":"eval","browser":1,"frame":"main","result":{"a":[1,2]}})",
       R"(  [1] eval in the main frame: {"a":[1,2]})"},
      {notJson, R"({"event":"eval","browser":1,"frame":"main","result":"undefined"})",
       R"(  [1] eval in the main frame: "undefined")"},
      {thrown, R"({"event":"eval","browser":1,"frame":"5","exception":"ReferenceError: x"})",
       "  [1] eval in frame 5 threw: ReferenceError: x"},
      {error, R"({"event":"error","message":"line 2: unknown command \"x\""})",
       "! error: line 2: unknown command \"x\""},
      {exited, R"({"event":"exit","code":3})", "  exit code 3"},
      {crashed, R"({"event":"exit","code":139,"signal":11})",
       "  exit: signal 11 (Segmentation fault)"},
      {killed, R"({"event":"exit","code":137,"signal":9,"killed":true})",
       "  exit: signal 9 (Killed), sent by the host"},
  };
  for (const auto& c : cases) {
    int nonFinite = 0;
    EXPECT_EQ(host_tool::EventJson(c.event, nonFinite), c.json);
    EXPECT_EQ(host_tool::VisibleText(host_tool::EventText(c.event, nonFinite)), c.text);
    EXPECT_EQ(nonFinite, 0);
    // A pattern of every member of an event is one the scenario reader lets through.
    EXPECT_EQ(host_tool::EventNameProblem(host_tool::Json::parse(c.json)), std::nullopt) << c.json;
  }
  Event pageError = Framed(EventKind::kPageError, "3");
  int nonFinite = 0;
  EXPECT_EQ(host_tool::EventNameProblem(host_tool::EventObject(pageError, nonFinite)),
            std::nullopt);
}

TEST(EventFormat, NumbersWithoutAJsonFormAreCounted) {
  Event event = Message(EventKind::kMessage);
  // Takes the place of the 3.0. JSON has no infinity, so null is written there, which keeps the
  // number of arguments, and the counter tells the caller that a value was lost.
  event.args->SetDouble(2, std::numeric_limits<double>::infinity());
  int nonFinite = 0;
  EXPECT_EQ(host_tool::EventJson(event, nonFinite),
            R"({"event":"message","browser":2,"name":"cefQueryMsg","args":[1,"req",null]})");
  EXPECT_EQ(nonFinite, 1);
}

}  // namespace
