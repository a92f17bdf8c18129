// The commands of a scenario, as tessaly-host runs them one by one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "browser_process/respond_rules.h"
#include "engine/cef_values.h"
#include "served_folder.h"
#include "value_json.h"

namespace host_tool {

enum class CommandKind {
  kOpen,
  kLoad,
  kResource,
  kSend,
  kEval,
  kRespond,
  kAnswer,
  kIdle,
  kGc,
  kClose,
  kQuit,
  kExpect,
  kClick,
  kFill,
  kSubmit,
  kScreenshot
};

// Only the members that the kind uses are set.
struct Command {
  CommandKind kind = CommandKind::kIdle;
  Json written;                         // the line's JSON object, as the scenario has it
  int browser = 1;                      // open, load, send, eval, close, the actions
  std::string url;                      // load (empty: the file's URL), resource
  std::string html;                     // load, resource: the content, or
  std::optional<std::string> file;      //   the file it was read from; screenshot: the PNG
  ServedFolders::Files served;          // load from a file: the files of its folder
  std::string name;                     // send
  CefRefPtr<CefListValue> args;         // send
  std::string frame = "main";           // eval, click, fill, submit: "main", an id, unless
  Json frameUrl;                        //   a pattern of its URL is given (null: none)
  std::string code;                     // eval
  bool throws = false;                  // eval: the code must throw
  std::string selector;                 // click, fill, submit: a CSS selector
  std::string value;                    // fill
  std::string request;                  // respond: the request text, "*" for any
  Json requestPattern;                  // answer: the request text, or a pattern of it
  browser_process::QueryAnswer answer;  // respond, answer
  Json pattern;                         // expect: what an event's JSON object must hold
  bool absent = false;                  // expect: no event may match
  std::optional<int> timeoutMs;         // expect, answer: the wait of this line, not --timeout
};

}  // namespace host_tool
