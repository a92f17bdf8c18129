// Scenarios: what each good command reads as, the error for each kind of bad one, and a whole
// scenario checked before anything runs.
#include "scenario_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "local_file.h"
#include "served_folder.h"
#include "temporary_directory.h"

namespace {

using host_tool::Command;
using host_tool::CommandKind;
using host_tool::ReadScenarioLine;

// Reads a line that is expected to be good and returns its command for field checks. Both checks
// are non-fatal, so a refused line is reported with its text and the caller goes on with a default
// Command instead of dereferencing an empty optional.
Command Good(const std::string& line) {
  const host_tool::ScenarioLine read = ReadScenarioLine(line, 1);
  EXPECT_EQ(read.error, "") << line;
  EXPECT_TRUE(read.command) << line;
  return read.command.value_or(Command{});
}

TEST(ScenarioReader, ReadsEveryKindOfCommand) {
  Command open = Good(R"({"do":"open","browser":4})");
  EXPECT_EQ(open.kind, CommandKind::kOpen);
  EXPECT_EQ(open.browser, 4);

  Command load = Good(R"({"do":"load","url":"http://a/","html":"<p>"})");
  EXPECT_EQ(load.kind, CommandKind::kLoad);
  EXPECT_EQ(load.browser, 1) << "the browser defaults to 1";
  EXPECT_EQ(load.url, "http://a/");
  EXPECT_EQ(load.html, "<p>");
  // An inline page leaves `file` without a value, so a load is from a file exactly when `file`
  // holds one.
  EXPECT_FALSE(load.file);

  // A load from a file may omit "url", whereas one with inline "html" may not: the table of bad
  // commands expects `"load" needs "url"` for that.
  Command fromFile = Good(R"({"do":"load","browser":2,"file":"page.html"})");
  EXPECT_EQ(fromFile.file, "page.html");
  EXPECT_EQ(fromFile.url, "") << "the file's own URL is filled in when it runs";

  Command resource = Good(R"({"do":"resource","url":"http://a/in","file":"in.html"})");
  EXPECT_EQ(resource.kind, CommandKind::kResource);
  EXPECT_EQ(resource.url, "http://a/in");
  EXPECT_EQ(resource.file, "in.html");

  // The arguments check that JSON types survive: 1 stays an integer and 2.0 a double although both
  // are whole numbers, and an ordinary object stays a dictionary.
  Command send = Good(R"({"do":"send","name":"CallJs","args":["f",1,2.0,{"external":[]}]})");
  EXPECT_EQ(send.kind, CommandKind::kSend);
  EXPECT_EQ(send.name, "CallJs");
  ASSERT_EQ(send.args->GetSize(), 4u);
  EXPECT_EQ(send.args->GetType(1), VTYPE_INT);
  EXPECT_EQ(send.args->GetType(2), VTYPE_DOUBLE);
  EXPECT_EQ(send.args->GetType(3), VTYPE_DICTIONARY);
  // Omitted "args" give an empty list, not a null one, so code that sends the message can use the
  // list without a check.
  EXPECT_EQ(Good(R"({"do":"send","name":"x"})").args->GetSize(), 0u);

  Command eval = Good(R"({"do":"eval","code":"1+1"})");
  EXPECT_EQ(eval.frame, "main");
  EXPECT_EQ(eval.code, "1+1");
  // A frame id may be written as a string or a number; both end up as the text "12", so later code
  // has one form to handle. The object form goes to `frameUrl` instead.
  EXPECT_EQ(Good(R"({"do":"eval","frame":"12","code":""})").frame, "12");
  EXPECT_EQ(Good(R"({"do":"eval","frame":12,"code":""})").frame, "12");
  EXPECT_EQ(Good(R"({"do":"eval","frame":{"url":{"$regex":"b$"}},"code":""})").frameUrl.dump(),
            R"({"$regex":"b$"})");

  // The response is itself JSON text inside a JSON string. Reading the line removes one layer of
  // escapes, which leaves {"a":1} as plain text that is not parsed further.
  Command success = Good(R"({"do":"respond","request":"*","response":"{\"a\":1}"})");
  EXPECT_EQ(success.request, "*");
  EXPECT_TRUE(success.answer.success);
  EXPECT_EQ(success.answer.response.ToString(), "{\"a\":1}");
  // With "success" false, "code" and "message" take the place of "response". The code may be
  // negative.
  Command failure =
      Good(R"({"do":"respond","request":"r","success":false,"code":-1,"message":"no"})");
  EXPECT_FALSE(failure.answer.success);
  EXPECT_EQ(failure.answer.code, -1);
  EXPECT_EQ(failure.answer.message.ToString(), "no");

  // Here "request" lands in `requestPattern`, while for "respond" it lands in `request`: an answer
  // accepts a pattern object as well as plain text, so it is kept as JSON. A plain "a" is kept as
  // the JSON string "a".
  Command answer = Good(R"({"do":"answer","request":{"$regex":"^a"},"response":"1","timeout":9})");
  EXPECT_EQ(answer.kind, CommandKind::kAnswer);
  EXPECT_EQ(answer.requestPattern.dump(), R"({"$regex":"^a"})");
  EXPECT_EQ(answer.answer.response.ToString(), "1");
  EXPECT_EQ(answer.timeoutMs, 9);
  EXPECT_EQ(Good(R"({"do":"answer","request":"a","success":false,"code":1,"message":"m"})")
                .requestPattern,
            "a");

  Command fill = Good(R"({"do":"fill","frame":{"url":"u"},"selector":"#q","value":"3"})");
  EXPECT_EQ(fill.kind, CommandKind::kFill);
  EXPECT_EQ(fill.frameUrl, "u");
  EXPECT_EQ(fill.selector, "#q");
  EXPECT_EQ(fill.value, "3");
  EXPECT_EQ(Good(R"({"do":"screenshot","file":"a.png"})").file, "a.png");

  EXPECT_EQ(Good(R"( {"do":"idle"} )").kind, CommandKind::kIdle);
  EXPECT_EQ(Good(R"({"do":"gc"})").kind, CommandKind::kGc);
  EXPECT_EQ(Good(R"({"do":"close","browser":2})").browser, 2);
  // The line starts with a UTF-8 byte order mark and ends with the CR of a CRLF line end; both
  // must be dropped before parsing. The hex escape ends at the brace, which is no hex digit.
  EXPECT_EQ(Good("\xEF\xBB\xBF{\"do\":\"quit\"}\r").kind, CommandKind::kQuit);
}

// A line has three outcomes: a command, an error, or neither. Callers must not take a missing
// command alone for a failure, or blank lines and comments would be reported as bad.
TEST(ScenarioReader, BlankAndCommentLinesHoldNoCommand) {
  // The last line shows that a # after leading spaces still starts a comment, even when a valid
  // command follows it.
  for (const char* line : {"", "   ", "\t\r", "# a comment", "  # {\"do\":\"quit\"}"}) {
    const host_tool::ScenarioLine read = ReadScenarioLine(line, 3);
    EXPECT_FALSE(read.command) << line;
    EXPECT_EQ(read.error, "") << line;
  }
}

TEST(ScenarioReader, BadCommandsSayWhatIsWrong) {
  // Shared by the cases with an unknown word, a negative id and an extra member beside "url". A
  // malformed pattern inside "url" gets the pattern's own message instead.
  constexpr const char* kBadFrame =
      R"("frame" must be "main", a frame id, or {"url":PATTERN}, the frame whose URL matches)";
  // A suggestion is expected just for near misses: "lod" brings up "load", but "teleport" gets
  // none. The numeric cases sit at the edges of 32 bits: 4294967297 is 2^32 + 1 and would turn
  // into browser 1 if it were cut to 32 bits, and 2147483648 is one more than the largest signed
  // value.
  const struct {
    const char* line;
    // The full message, or just its beginning if it ends in ": ". A complete message must
    // therefore not end that way, or whatever followed it would go unchecked.
    const char* error;
  } cases[] = {
      {R"({"do":"lod"})", R"(unknown command "lod"; did you mean "load"?)"},
      {R"({"do":"teleport"})", R"(unknown command "teleport")"},
      {R"({"browser":1})", R"(missing "do", the command's kind)"},
      {R"({"do":7})", R"("do" must be a string)"},
      {R"(["do","idle"])", R"(a command is a JSON object, like {"do":"idle"})"},
      {R"({"do":"idle","browser":1})", R"(unknown member "browser" for "idle")"},
      {R"({"do":"load","url":"u","htlm":"x"})",
       R"(unknown member "htlm" for "load"; did you mean "html"?)"},
      {R"({"do":"eval","code":"1","throws":"yes"})", R"("throws" must be true or false)"},
      {R"({"do":"expect","match":{"event":"consol"}})",
       R"(no event is named "consol"; did you mean "console"?)"},
      {R"({"do":"expect","match":{"event":"navigation"}})", R"(no event is named "navigation")"},
      {R"({"do":"expect","match":{"event":"console","txt":"a"}})",
       R"("console" events have no member "txt"; did you mean "text"? (they have "browser", "frame", "level", "text"))"},
      {R"({"do":"expect","match":{"event":"loaded","message":"a"}})",
       R"("loaded" events have no member "message" (they have "browser", "frame", "url", "main"))"},
      {R"({"do":"expect","match":{"urll":"a"}})",
       R"(no event has a member "urll"; did you mean "url"?)"},
      {R"({"do":"load","url":"u"})", R"("load" needs "html" or "file")"},
      {R"({"do":"load","url":"u","html":"","file":"f"})",
       R"("load" takes "html" or "file", not both)"},
      {R"({"do":"load","html":"x"})", R"("load" needs "url")"},
      {R"({"do":"load","file":""})", R"("file" must name a file)"},
      {R"({"do":"resource","file":"f"})", R"("resource" needs "url")"},
      {R"({"do":"load","url":7,"html":""})", R"("url" must be a string)"},
      {R"({"do":"open","browser":0})", R"("browser" must be a positive integer)"},
      {R"({"do":"open","browser":"1"})", R"("browser" must be a positive integer)"},
      {R"({"do":"open","browser":1.5})", R"("browser" must be a positive integer)"},
      {R"({"do":"open","browser":4294967297})", R"("browser" must be a positive integer)"},
      {R"({"do":"send","args":[]})", R"("send" needs "name")"},
      {R"({"do":"send","name":"n","args":{}})", R"("args" must be an array)"},
      {R"({"do":"send","name":"n","args":[{"$binary":"!"}]})",
       R"("args": "$binary" must hold base64 text)"},
      {R"({"do":"eval","frame":"top","code":""})", kBadFrame},
      {R"({"do":"eval","frame":-1,"code":""})", kBadFrame},
      {R"({"do":"eval","frame":{"url":"a","id":1},"code":""})", kBadFrame},
      {R"({"do":"eval","frame":{"url":{"$type":"text"}},"code":""})",
       R"("frame": "$type" must be one of "number", "string", "boolean", "null", "array", "object")"},
      {R"({"do":"eval"})", R"("eval" needs "code")"},
      {R"({"do":"respond","response":"x"})", R"("respond" needs "request")"},
      {R"({"do":"respond","request":"r"})", R"("respond" needs "response")"},
      {R"({"do":"respond","request":"r","success":"no","response":""})",
       R"("success" must be true or false)"},
      {R"({"do":"respond","request":"r","response":"","code":1})",
       R"("code" and "message" belong to a failure answer ("success": false))"},
      {R"({"do":"respond","request":"r","success":false,"message":"m"})",
       R"(a failure answer needs "code")"},
      {R"({"do":"respond","request":"r","success":false,"code":1})",
       R"("respond" needs "message")"},
      {R"({"do":"respond","request":"r","success":false,"code":2147483648,"message":""})",
       R"("code" must be an integer of 32 bits)"},
      {R"({"do":"respond","request":"r","success":false,"response":"","code":1,"message":""})",
       R"("response" belongs to a success answer)"},
      {R"({"do":"answer","response":"x"})", R"("answer" needs "request")"},
      {R"({"do":"answer","request":7,"response":"x"})",
       R"("request" must be the request text or a pattern, like {"$regex":"^save"})"},
      {R"({"do":"answer","request":{"$regex":"("},"response":"x"})",
       R"("$regex" "(" is no regular expression: )"},
      {R"({"do":"answer","request":"r"})", R"("answer" needs "response")"},
      {R"({"do":"answer","request":"r","response":"","timeout":0})",
       R"("timeout" must be a positive integer)"},
      {R"({"do":"expect","match":{},"timeout":"1"})", R"("timeout" must be a positive integer)"},
      {R"({"do":"expect"})", R"("expect" needs "match", a pattern of an event)"},
      {R"({"do":"click"})", R"("click" needs "selector")"},
      {R"({"do":"click","selector":""})", R"("selector" must not be empty)"},
      {R"({"do":"fill","selector":"#a"})", R"("fill" needs "value")"},
      {R"({"do":"submit","selector":"#a","value":"x"})", R"(unknown member "value" for "submit")"},
      {R"({"do":"click","selector":"#a","frame":"top"})", kBadFrame},
      {R"({"do":"screenshot"})", R"("screenshot" needs "file")"},
      {R"({"do":"expect","match":"console"})",
       R"("match" must be an object, matched against each event's JSON object, like {"event":"console"})"},
      {R"({"do":"expect","match":{"$regex":"x"}})",
       R"("match" must be an object, matched against each event's JSON object, like {"event":"console"})"},
      {R"({"do":"expect","match":{"text":{"$regex":7}}})", R"("$regex" must be a string)"},
      {R"({"do":"expect","match":{"args":[{"$regex":"(unclosed"}]}})",
       R"("$regex" "(unclosed" is no regular expression: )"},
      {R"({"do":"expect","match":{},"absent":1})", R"("absent" must be true or false)"},
  };
  for (const auto& c : cases) {
    // The line number 12 appears in none of the expected texts: the message carries no place. The
    // place is put in front when a whole scenario is read, as in "my.scenario:2: ".
    const host_tool::ScenarioLine read = ReadScenarioLine(c.line, 12);
    EXPECT_FALSE(read.command) << c.line;
    // The regular-expression library words the end of its own messages.
    if (std::string_view(c.error).ends_with(": ")) {
      EXPECT_TRUE(read.error.starts_with(c.error)) << read.error;
    } else {
      EXPECT_EQ(read.error, c.error) << c.line;
    }
  }
}

TEST(ScenarioReader, TextThatIsNotJsonSaysWhere) {
  for (const char* line :
       {"{\"do\":\"idle\"", "do idle", "{\"do\":\"idle\"} {}", "{\"do\":\"\xff\"}"}) {
    const host_tool::ScenarioLine read = ReadScenarioLine(line, 5);
    EXPECT_FALSE(read.command) << line;
    EXPECT_TRUE(read.error.starts_with("not JSON: parse error at line 1, column ")) << read.error;
  }
}

// The largest double is about 1.8e308, so 1e400 would become infinity if it were let through. The
// parser refuses it wherever it stands, which is why a bad browser number gives this message and
// not the one about a positive integer.
TEST(ScenarioReader, ANumberTooLargeForADoubleIsAnError) {
  for (const char* line :
       {R"({"do":"open","browser":1e400})", R"({"do":"send","name":"n","args":[-1e400]})"}) {
    const host_tool::ScenarioLine read = ReadScenarioLine(line, 3);
    EXPECT_FALSE(read.command) << line;
    EXPECT_TRUE(read.error.starts_with("not JSON: number overflow parsing ")) << read.error;
  }
}

TEST(ScenarioReader, ArgumentsThatNestTooDeeplyForAFrameAreRefused) {
  // 63 nested arrays, the outermost being the argument list itself. That is the deepest list
  // accepted; the second line wraps it in one more array, which makes 64 levels and must fail with
  // a message naming "args".
  std::string deep(63, '[');
  deep += std::string(63, ']');
  EXPECT_TRUE(ReadScenarioLine(R"({"do":"send","name":"n","args":)" + deep + "}", 1).command);
  const host_tool::ScenarioLine tooDeep =
      ReadScenarioLine(R"({"do":"send","name":"n","args":[)" + deep + "]}", 1);
  EXPECT_EQ(tooDeep.error, "\"args\": nests deeper than 63 levels");
}

// This bound covers the line as a whole, in any member, and has its own message, apart from the
// limit on "args".
TEST(ScenarioReader, ALineNestsNoDeeperThanTheBoundWhereverItNests) {
  // `levels` arrays in all, the line's own object counting as one, around the innermost.
  const auto nested = [](int levels, const std::string& prefix, const std::string& innermost) {
    // Each brace in the prefix opens an object that must be closed again and counts as a level.
    // The `match` prefix opens two, so 10 levels become 8 arrays inside 2 objects; the `respond`
    // prefix opens one. An object in `innermost` is not counted and adds a level of its own.
    const auto objects = std::count(prefix.begin(), prefix.end(), '{');
    const int arrays = levels - static_cast<int>(objects);
    return prefix + std::string(arrays, '[') + innermost + std::string(arrays, ']') +
           std::string(objects, '}');
  };
  const std::string match = R"({"do":"expect","match":{"args":)";
  // None of the "respond" lines above has an "extra" member, yet the expected error is the one
  // about depth, so depth has to be judged before the members are.
  const std::string respond = R"({"do":"respond","request":"r","response":"x","extra":)";
  EXPECT_TRUE(ReadScenarioLine(nested(host_tool::kMaxJsonDepth, match, "1"), 1).command);
  const std::string tooDeep =
      "the line nests deeper than " + std::to_string(host_tool::kMaxJsonDepth) + " levels";
  // One level past the bound pins the limit exactly. The 100,000 levels check that refusal comes
  // before anything recurses once per level, which could exhaust the stack.
  for (const std::string& line :
       {nested(host_tool::kMaxJsonDepth + 1, match, "1"), nested(100000, match, ""),
        nested(100000, match, R"({"$regex":"x"})"), nested(100000, respond, "")}) {
    const host_tool::ScenarioLine read = ReadScenarioLine(line, 1);
    EXPECT_FALSE(read.command);
    // Such a line is over 200,000 characters long, so a failure prints just its first 80.
    EXPECT_EQ(read.error, tooDeep) << line.substr(0, 80);
  }
}

// The pattern is kept whole, nested "$regex" included, for matching later. "absent" is false
// unless given, and an empty "match" is accepted.
TEST(ScenarioReader, AnExpectationKeepsItsPattern) {
  const Command expect =
      Good(R"({"do":"expect","match":{"event":"console","text":{"$regex":"^ok"}}})");
  EXPECT_EQ(expect.kind, CommandKind::kExpect);
  EXPECT_EQ(expect.pattern.dump(), R"({"event":"console","text":{"$regex":"^ok"}})");
  EXPECT_FALSE(expect.absent);
  EXPECT_TRUE(Good(R"({"do":"expect","match":{},"absent":true})").absent);
}

TEST(ScenarioReader, TheWholeScenarioIsCheckedAndEveryBadLineNamed) {
  test_support::TemporaryDirectory directory;
  std::filesystem::create_directory(directory.path() / "pages");
  directory.Write("pages/frame.html", "<p>frame</p>");
  const std::filesystem::path folder = directory.path() / "pages";
  const host_tool::Scenario scenario = host_tool::ReadScenario(
      "{\"do\":\"idle\"}\n"
      "{\"do\":\"lod\"}\r\n"
      "# a comment\n"
      "{\"do\":\"resource\",\"url\":\"http://a.test/f\",\"file\":\"frame.html\"}\n"
      "{\"do\":\"load\",\"file\":\"missing.html\"}\n"
      "{\"do\":\"load\",\"file\":\"frame.html\"}",
      "my.scenario", folder);
  // Reading goes on after a bad line, so both errors are reported in file order and the good steps
  // are kept beside them.
  EXPECT_EQ(
      scenario.errors,
      (std::vector<std::string>{R"(my.scenario:2: unknown command "lod"; did you mean "load"?)",
                                "my.scenario:5: cannot read " + (folder / "missing.html").string() +
                                    ": No such file or directory"}));
  // Fatal, because the checks below index into the steps.
  ASSERT_EQ(scenario.steps.size(), 3u);
  EXPECT_EQ(scenario.steps[1].place.Text(), "my.scenario:4");
  // The file's content is already in `html` once the scenario has been read, so a missing file is
  // found before any step runs.
  EXPECT_EQ(scenario.steps[1].command.html, "<p>frame</p>") << "read from the scenario's folder";
  EXPECT_EQ(scenario.steps[1].command.url, "http://a.test/f");
  // A load without "url" gets the file URL of its page, built from the folder passed in.
  EXPECT_EQ(scenario.steps[2].command.url, "file://" + (folder / "frame.html").string());
}

TEST(ScenarioReader, OnlyRegularFilesAreReadAndServedAndNoneLargerThanTheLimit) {
  test_support::TemporaryDirectory directory;
  const std::filesystem::path folder = directory.path();
  directory.Write("page.html", "<p>page</p>");
  // Opening a pipe that has no writer for reading would normally block, so the kind of file has to
  // be found out without waiting on it.
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  // The link leads to an endless device. The type that counts is that of the link's target, and
  // reading until the end would never finish.
  std::filesystem::create_symlink("/dev/zero", folder / "zeros");
  const std::filesystem::path large = directory.Write("large.html", "");
  // Extends the empty file to one byte over the limit without writing that much data.
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(host_tool::kMaxLocalFileBytes) + 1), 0);
  const host_tool::Scenario scenario = host_tool::ReadScenario(
      "{\"do\":\"resource\",\"url\":\"http://a.test/\",\"file\":\"pipe\"}\n"
      "{\"do\":\"resource\",\"url\":\"http://a.test/\",\"file\":\"zeros\"}\n"
      "{\"do\":\"resource\",\"url\":\"http://a.test/\",\"file\":\"large.html\"}\n",
      "my.scenario", folder);
  EXPECT_EQ(scenario.errors,
            (std::vector<std::string>{
                "my.scenario:1: cannot read " + (folder / "pipe").string() + ": not a regular file",
                "my.scenario:2: cannot read " + (folder / "zeros").string() +
                    ": not a regular file",
                "my.scenario:3: cannot read " + (folder / "large.html").string() +
                    ": larger than 64 MiB"}));

  // Removed so that the folder holds just the page, the pipe and the link. Unlike a scenario that
  // names them, serving a folder skips the latter two without an error.
  std::filesystem::remove(large);
  std::string error;
  const std::optional<std::vector<host_tool::ServedFile>> served =
      host_tool::ServedFiles(folder.string(), &error);
  ASSERT_TRUE(served) << error;
  ASSERT_EQ(served->size(), 1u) << "neither the pipe nor the device";
  EXPECT_EQ((*served)[0].content, "<p>page</p>");
}

}  // namespace
