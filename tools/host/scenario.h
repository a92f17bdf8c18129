// The commands of a scenario, as tessaly-host runs them one by one.
#pragma once

#include <optional>
#include <string>

#include "browser_process/respond_rules.h"
#include "engine/cef_values.h"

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
  kQuit
};

// Only the members that the kind uses are set.
struct Command {
  CommandKind kind = CommandKind::kIdle;
  int browser = 1;                      // open, load, send, eval, close
  std::string url;                      // load (empty: the file's URL), resource
  std::string html;                     // load, resource: the content, unless it is in
  std::optional<std::string> file;      //   this file
  std::string name;                     // send
  CefRefPtr<CefListValue> args;         // send
  std::string frame = "main";           // eval: "main" or a frame id
  std::string code;                     // eval
  std::string request;                  // respond: the request text, "*" for any
  browser_process::QueryAnswer answer;  // respond
};

}  // namespace host_tool
