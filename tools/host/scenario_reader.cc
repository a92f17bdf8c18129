/*
 * Turns the text of a scenario into checked commands, one JSON object per line. A line goes from
 * ReadScenarioLine to ReadCommand, which finds its row in kKinds, and on to a CommandReader, which
 * checks the members and fills a Command. A fault found there is thrown as BadCommand and ends up
 * as the line's error text. ReadScenarioStep then reads the file a load or resource names and
 * fills in what depends on it. ReadScenario does this for a whole text in advance, while a typed
 * scenario comes in through ReadScenarioStep line by line.
 */
#include "scenario_reader.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "browser_process/renderer_driver.h"
#include "event_members.h"
#include "event_pattern.h"
#include "local_file.h"
#include "nearest_name.h"
#include "value_json.h"

namespace host_tool {
namespace {

struct CommandForm {
  std::string_view name;
  CommandKind kind;
  std::string_view members;  // besides "do", each followed by a blank

  // Splits `members` at its blanks: "url html file " gives "url", "html" and "file", and an empty
  // string gives no names. The blank after the last name is needed: without it `find` returns
  // npos, `end + 1` wraps to 0 and the loop starts over without end.
  std::vector<std::string_view> Names() const {
    std::vector<std::string_view> names;
    for (std::size_t start = 0; start < members.size();) {
      const std::size_t end = members.find(' ', start);
      names.push_back(members.substr(start, end - start));
      start = end + 1;
    }
    return names;
  }

  // Compares whole names; a plain search in `members` would also accept a part such as "fil".
  bool Takes(std::string_view member) const {
    const std::vector<std::string_view> names = Names();
    return std::find(names.begin(), names.end(), member) != names.end();
  }
};

// A new kind needs a row here, a case in CommandReader::Read and one in ScenarioRunner::Run. A
// member that Read looks up but the row leaves out would be refused as unknown before Read got to
// it.
constexpr CommandForm kKinds[] = {
    {"open", CommandKind::kOpen, "browser "},
    {"load", CommandKind::kLoad, "browser url html file "},
    {"resource", CommandKind::kResource, "url html file "},
    {"send", CommandKind::kSend, "browser name args "},
    {"eval", CommandKind::kEval, "browser frame code throws "},
    {"respond", CommandKind::kRespond, "request response success code message "},
    {"answer", CommandKind::kAnswer, "request response success code message timeout "},
    {"idle", CommandKind::kIdle, ""},
    {"gc", CommandKind::kGc, ""},
    {"close", CommandKind::kClose, "browser "},
    {"quit", CommandKind::kQuit, ""},
    {"expect", CommandKind::kExpect, "match absent timeout "},
    {"click", CommandKind::kClick, "browser frame selector "},
    {"fill", CommandKind::kFill, "browser frame selector value "},
    {"submit", CommandKind::kSubmit, "browser frame selector "},
    {"screenshot", CommandKind::kScreenshot, "browser file "},
};

constexpr int kMaxArgsDepth = browser_process::RendererDriver::kMaxArgumentDepth;

// Carries the message from a failed check up to ReadScenarioLine, which catches it. It does not
// derive from std::exception, so a handler for that type would let it pass.
struct BadCommand {
  std::string what;
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Keeps references to the parsed object and its table row, so both must outlive it; ReadCommand
// uses it as a temporary. Types are checked before a value is taken, because a `get` of the wrong
// type throws the library's own exception, which ReadScenarioLine does not catch.
class CommandReader {
 public:
  CommandReader(const Json& json, const CommandForm& form) : json_(json), form_(form) {}

  // Looks for unknown members before it reads the known ones, so that a misspelling is reported as
  // such: {"do":"eval","cod":"1"} fails on "cod", not on the missing "code".
  Command Read() {
    for (const auto& [key, value] : json_.items()) {
      if (key != "do" && !form_.Takes(key)) {
        throw BadCommand{"unknown member " + Quoted(key) + " for " + Quoted(form_.name) +
                         DidYouMean(key, form_.Names())};
      }
    }
    Command command;
    command.kind = form_.kind;
    switch (form_.kind) {
      case CommandKind::kOpen:
      case CommandKind::kClose: command.browser = Browser(); break;
      case CommandKind::kLoad:
        command.browser = Browser();
        ReadContent(command, /*urlFromFile=*/true);
        break;
      case CommandKind::kResource: ReadContent(command, /*urlFromFile=*/false); break;
      case CommandKind::kSend:
        command.browser = Browser();
        command.name = Required("name");
        command.args = Args();
        break;
      case CommandKind::kEval:
        command.browser = Browser();
        ReadFrame(command);
        command.code = Required("code");
        command.throws = OptionalBool("throws");
        break;
      case CommandKind::kRespond:
        command.request = Required("request");
        ReadAnswer(command);
        break;
      case CommandKind::kAnswer:
        command.requestPattern = RequestPattern();
        ReadAnswer(command);
        // Stays unset when the line has no "timeout"; the runner then uses its own default. Zero
        // is refused.
        command.timeoutMs = OptionalInt("timeout", 1);
        break;
      case CommandKind::kExpect:
        ReadExpect(command);
        command.timeoutMs = OptionalInt("timeout", 1);
        break;
      case CommandKind::kClick:
      case CommandKind::kFill:
      case CommandKind::kSubmit:
        command.browser = Browser();
        ReadFrame(command);
        command.selector = Required("selector");
        if (command.selector.empty()) throw BadCommand{"\"selector\" must not be empty"};
        if (form_.kind == CommandKind::kFill) command.value = Required("value");
        break;
      case CommandKind::kScreenshot:
        command.browser = Browser();
        command.file = Required("file");
        if (command.file->empty()) throw BadCommand{"\"file\" must name a file"};
        break;
      case CommandKind::kIdle:
      case CommandKind::kGc:
      case CommandKind::kQuit: break;
    }
    return command;
  }

 private:
  // Returns a pointer into `json_`, null when the key is absent. A member written as null is
  // present, so Optional, OptionalInt and OptionalBool refuse it by its type instead of taking it
  // as left out.
  const Json* Member(std::string_view key) const {
    const auto found = json_.find(key);
    return found == json_.end() ? nullptr : &*found;
  }

  std::optional<std::string> Optional(std::string_view key) const {
    const Json* value = Member(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw BadCommand{Quoted(key) + " must be a string"};
    return value->get<std::string>();
  }

  // Asks for presence, not content: an empty string passes, and callers that cannot use one test
  // for it themselves.
  std::string Required(std::string_view key) const {
    std::optional<std::string> value = Optional(key);
    if (!value) throw BadCommand{Quoted(form_.name) + " needs " + Quoted(key)};
    return *value;
  }

  // The parser keeps non-negative integers unsigned and negative ones signed, so the range is
  // tested in the value's own type. Read as signed, 18446744073709551615 would become -1 and pass
  // for a "code". 3000000000 does not fit an int, and 5.0 is a floating-point number; both are
  // refused.
  std::optional<int> OptionalInt(std::string_view key, int minimum) const {
    const Json* value = Member(key);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) {
      const bool fits = value->is_number_unsigned()
                            ? value->get<std::uint64_t>() <= std::numeric_limits<int>::max()
                            : value->get<std::int64_t>() <= std::numeric_limits<int>::max() &&
                                  value->get<std::int64_t>() >= std::numeric_limits<int>::min();
      if (fits && value->get<std::int64_t>() >= minimum) return value->get<int>();
    }
    throw BadCommand{Quoted(key) + (minimum > 0 ? " must be a positive integer"
                                                : " must be an integer of 32 bits")};
  }

  bool OptionalBool(std::string_view key) const {
    const Json* value = Member(key);
    if (value && !value->is_boolean()) throw BadCommand{Quoted(key) + " must be true or false"};
    return value && value->get<bool>();
  }

  int Browser() const { return OptionalInt("browser", 1).value_or(1); }

  // Sets `frame` or `frameUrl`, not both, and leaves them alone when there is no "frame". A value
  // that no branch accepts falls through to the one error at the end.
  void ReadFrame(Command& command) const {
    const Json* value = Member("frame");
    if (!value) return;
    // A bare 7 gives the same frame as the string "7". Negative numbers and fractions are not
    // unsigned, so they reach the error.
    if (value->is_number_unsigned()) {
      command.frame = std::to_string(value->get<std::uint64_t>());
      return;
    }
    if (value->is_string()) {
      const std::string& frame = value->get_ref<const std::string&>();
      const bool isId = !frame.empty() && std::all_of(frame.begin(), frame.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
      if (frame == "main" || isId) {
        command.frame = frame;
        return;
      }
    }
    // The size test refuses further members beside "url", which would otherwise be dropped without
    // a word.
    if (value->is_object() && value->size() == 1 && value->contains("url")) {
      const Json& url = value->at("url");
      if (std::optional<std::string> problem = ValuePatternProblem(url)) {
        throw BadCommand{"\"frame\": " + *problem};
      }
      command.frameUrl = url;
      return;
    }
    throw BadCommand{
        "\"frame\" must be \"main\", a frame id, or {\"url\":PATTERN}, the frame whose URL "
        "matches"};
  }

  // Wants exactly one of "html" and "file". The file is not opened here: ReadScenarioStep does
  // that and puts its content in `html`, so that the runner handles both forms alike.
  void ReadContent(Command& command, bool urlFromFile) const {
    std::optional<std::string> html = Optional("html");
    command.file = Optional("file");
    if (html && command.file) {
      throw BadCommand{Quoted(form_.name) + " takes \"html\" or \"file\", not both"};
    }
    if (!html && !command.file)
      throw BadCommand{Quoted(form_.name) + " needs \"html\" or \"file\""};
    if (command.file && command.file->empty()) throw BadCommand{"\"file\" must name a file"};
    if (html) command.html = std::move(*html);
    // For a load from a file, a missing URL becomes an empty string, which tells ReadScenarioStep
    // to fill in the file's own. Inline HTML has no URL to fall back on, and a resource must state
    // one in either form.
    command.url = urlFromFile && command.file ? Optional("url").value_or("") : Required("url");
  }

  CefRefPtr<CefListValue> Args() const {
    const Json* value = Member("args");
    // Without "args" the result is an empty list, not null, so the runner can pass it on without a
    // test.
    if (!value) return CefListValue::Create();
    if (!value->is_array()) throw BadCommand{"\"args\" must be an array"};
    std::string error;
    CefRefPtr<CefListValue> args = JsonToList(*value, kMaxArgsDepth, &error);
    if (!args) throw BadCommand{"\"args\": " + error};
    return args;
  }

  Json RequestPattern() const {
    const Json* request = Member("request");
    if (!request) throw BadCommand{Quoted(form_.name) + " needs \"request\""};
    if (!request->is_string() && !request->is_object()) {
      throw BadCommand{
          "\"request\" must be the request text or a pattern, like {\"$regex\":\"^save\"}"};
    }
    if (std::optional<std::string> problem = ValuePatternProblem(*request)) {
      throw BadCommand{*problem};
    }
    return *request;
  }

  // A missing "success" means true. The two answers share no other member: success needs
  // "response", failure needs "code" and "message", and either refuses what belongs to the other.
  // {"success":false,"code":0,"message":""} is good.
  void ReadAnswer(Command& command) const {
    const Json* success = Member("success");
    if (success && !success->is_boolean()) throw BadCommand{"\"success\" must be true or false"};
    command.answer.success = !success || success->get<bool>();
    if (command.answer.success) {
      if (Member("code") || Member("message")) {
        throw BadCommand{
            "\"code\" and \"message\" belong to a failure answer (\"success\": false)"};
      }
      command.answer.response = Required("response");
      return;
    }
    if (Member("response")) throw BadCommand{"\"response\" belongs to a success answer"};
    // With the lowest int as minimum just the range test remains, so zero and negative codes pass.
    const std::optional<int> code = OptionalInt("code", std::numeric_limits<int>::min());
    if (!code) throw BadCommand{"a failure answer needs \"code\""};
    command.answer.code = *code;
    command.answer.message = Required("message");
  }

  void ReadExpect(Command& command) const {
    const Json* match = Member("match");
    if (!match) throw BadCommand{"\"expect\" needs \"match\", a pattern of an event"};
    if (std::optional<std::string> problem = PatternProblem(*match)) throw BadCommand{*problem};
    if (std::optional<std::string> problem = EventNameProblem(*match)) {
      throw BadCommand{*problem};
    }
    command.pattern = *match;
    command.absent = OptionalBool("absent");
  }

  const Json& json_;
  const CommandForm& form_;
};

Command ReadCommand(std::string_view text) {
  Json json;
  bool tooDeep = false;
  try {
    json = ParseJson(text, /*allowExceptions=*/true, &tooDeep);
  } catch (const Json::exception& error) {
    // Not only parse errors: a number too large for a double is the library's out_of_range.
    std::string what = error.what();
    // The library's own prefix, "[json.exception.parse_error.101] ", says nothing to a reader.
    const std::size_t prefixEnd = what.find("] ");
    if (prefixEnd != std::string::npos) what.erase(0, prefixEnd + 2);
    throw BadCommand{"not JSON: " + what};
  }
  // Asked before the object test, so that a line nested too deep gets this message whatever
  // ParseJson returned for it.
  if (tooDeep) {
    throw BadCommand{"the line nests deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  if (!json.is_object()) throw BadCommand{"a command is a JSON object, like {\"do\":\"idle\"}"};
  const auto kind = json.find("do");
  if (kind == json.end()) throw BadCommand{"missing \"do\", the command's kind"};
  if (!kind->is_string()) throw BadCommand{"\"do\" must be a string"};
  const std::string& name = kind->get_ref<const std::string&>();
  std::vector<std::string_view> names;
  for (const CommandForm& form : kKinds) {
    if (form.name == name) {
      Command command = CommandReader(json, form).Read();
      // Has to follow Read, which looks its members up in `json`. The object is kept so that a
      // failure of the step can show the line's JSON.
      command.written = std::move(json);
      return command;
    }
    names.push_back(form.name);
  }
  throw BadCommand{"unknown command " + Quoted(name) + DidYouMean(name, names)};
}

bool HoldsNoCommand(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  return first == std::string_view::npos || text[first] == '#';
}

}  // namespace

ScenarioLine ReadScenarioLine(std::string_view text, int lineNumber) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (lineNumber == 1 && text.starts_with(kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());
  ScenarioLine line;
  if (HoldsNoCommand(text)) return line;
  try {
    line.command = ReadCommand(text);
  } catch (const BadCommand& bad) {
    line.error = bad.what;
  }
  return line;
}

std::optional<ScenarioStep> ReadScenarioStep(std::string_view text, const ScenarioPlace& place,
                                             const std::filesystem::path& folder,
                                             ServedFolders& served, std::string* error) {
  ScenarioLine line = ReadScenarioLine(text, place.line);
  if (!line.error.empty()) {
    *error = place.Text() + ": " + line.error;
    return std::nullopt;
  }
  if (!line.command) return std::nullopt;
  Command& command = *line.command;
  // A screenshot's "file" is not read here; its path is made absolute and handed on. `folder /
  // file` is `file` alone when that is already absolute.
  if (command.kind == CommandKind::kScreenshot) {
    command.file = std::filesystem::absolute(folder / *command.file).string();
  } else if (command.file) {
    const std::filesystem::path path = folder / *command.file;
    std::string readError;
    std::optional<std::string> content = ReadLocalFile(path.string(), &readError);
    if (!content) {
      *error = place.Text() + ": " + readError;
      return std::nullopt;
    }
    command.html = std::move(*content);
    if (command.url.empty()) command.url = FileUrl(path.string());
    // A page loaded from a file gets what lies beside it, as in page mode.
    if (command.kind == CommandKind::kLoad) {
      command.served =
          served.Get(std::filesystem::absolute(path).parent_path().string(), &readError);
      if (!command.served) {
        *error = place.Text() + ": " + readError;
        return std::nullopt;
      }
    }
  }
  return ScenarioStep{place, std::move(command)};
}

// Goes on after a bad line, so one pass reports the faults of the whole text. A bad line leaves no
// step behind, so a caller has to look at `errors` to know whether `steps` is complete.
Scenario ReadScenario(std::string_view text, const std::string& name,
                      const std::filesystem::path& folder) {
  Scenario scenario;
  ServedFolders served;
  int lineNumber = 0;
  while (!text.empty() || lineNumber == 0) {
    const std::size_t end = text.find('\n');
    std::string_view lineText = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (lineText.ends_with('\r')) lineText.remove_suffix(1);
    std::string error;
    std::optional<ScenarioStep> step =
        ReadScenarioStep(lineText, ScenarioPlace{name, ++lineNumber}, folder, served, &error);
    if (step) scenario.steps.push_back(std::move(*step));
    if (!error.empty()) scenario.errors.push_back(std::move(error));
  }
  return scenario;
}

}  // namespace host_tool
