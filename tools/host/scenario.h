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
  kIdle,
  kGc,
  kClose,
  kQuit,
  kExpect
};

// Only the members that the kind uses are set.
struct Command {
  CommandKind kind = CommandKind::kIdle;
  int browser = 1;                      // open, load, send, eval, close
  std::string url;                      // load (empty: the file's URL), resource
  std::string html;                     // load, resource: the content, or
  std::optional<std::string> file;      //   the file it was read from
  ServedFolders::Files served;          // load from a file: the files of its folder
  std::string name;                     // send
  CefRefPtr<CefListValue> args;         // send
  std::string frame = "main";           // eval: "main" or a frame id
  std::string code;                     // eval
  std::string request;                  // respond: the request text, "*" for any
  browser_process::QueryAnswer answer;  // respond
  Json pattern;                         // expect: what an event's JSON object must hold
  bool absent = false;                  // expect: no event may match
};

}  // namespace host_tool
