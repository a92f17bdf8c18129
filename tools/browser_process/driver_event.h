// What a renderer driven by the host does, and what the host sends it, in the order it happens.
#pragma once

#include <functional>
#include <string>

#include "engine/cef_string.h"
#include "engine/cef_values.h"
#include "standin/wire/frame_schema.h"

namespace browser_process {

// Whether an event's arguments start with entries of these types: the channel's own check, for
// the users of events.
using wire::StartsWithTypes;

enum class EventKind {
  kMessage,    // a process message from the renderer: browser, name, args
  kSent,       // a process message the host sent to the renderer: browser, name, args
  kConsole,    // browser, frame, level, text
  kPageError,  // an exception page script did not catch: browser, frame, text (the error as
               // text), url, line, column, stack ("" and 0 where the engine does not know)
  kDebug,      // debugger output of the renderer: text
  kLoaded,     // a frame's "load" event fired: browser, frame, url, main
  kCancelled,  // the renderer cancelled a navigation: browser, frame, url
  kEval,       // the end of an eval: browser, frame, ok, text (result JSON or exception message)
  kError,      // something went wrong but the run goes on: text
  kExit,       // the child ended: code, signal, killed
  kShellOpen,  // the renderer's opener was asked to open a URL: url, truncated
};

// Only the members that the kind lists are set. Frames are the decimal frame id, or "main"
// while the main frame's id is not known.
struct Event {
  explicit Event(EventKind kind) : kind(kind) {}

  EventKind kind;
  int browser = 0;
  CefString name;
  CefRefPtr<CefListValue> args;
  std::string frame;
  std::string url;
  std::string level;
  std::string text;
  int line = 0;
  int column = 0;
  std::string stack;
  bool main = false;
  bool ok = false;
  int code = 0;            // the exit code, 128 + signal when a signal ended the child
  int signal = 0;          // 0 when the child exited by itself
  bool killed = false;     // the host ended the child, since it did not end when asked to
  bool truncated = false;  // the URL was too long to pass on whole
};

using EventSink = std::function<void(const Event&)>;

}  // namespace browser_process
