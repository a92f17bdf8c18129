// Where a thrown value was made, on QuickJS. QuickJS writes an error's stack as
// "    at function (url:line:column)" lines (a syntax error's first line is "    at
// url:line:column" alone) and keeps no URL, line or column on the error itself, so the stack is
// read into the form pages are told on either engine.
#include <charconv>
#include <string>
#include <string_view>

#include "standin/script/js_string.h"
#include "standin/script/quickjs_slots.h"
#include "standin/script/script_operations.h"
#include "standin/script/text_lines.h"

namespace script {

namespace {

struct Frame {
  std::string_view function;
  std::string_view url;
  int line = 0;
  int column = 0;
  bool native = false;
};

int ParseInt(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// "url:line:column", "url" or "native"; the URL may hold colons, so the numbers come from the end.
void ReadLocation(std::string_view location, Frame& frame) {
  if (location == "native") {
    frame.native = true;
    return;
  }
  std::size_t lastColon = location.rfind(':');
  std::size_t lineColon = lastColon == std::string_view::npos || lastColon == 0
                              ? std::string_view::npos
                              : location.rfind(':', lastColon - 1);
  if (lineColon == std::string_view::npos) {
    frame.url = location;
    return;
  }
  frame.url = location.substr(0, lineColon);
  frame.line = ParseInt(location.substr(lineColon + 1, lastColon - lineColon - 1));
  frame.column = ParseInt(location.substr(lastColon + 1));
}

// One line of QuickJS's stack; false for a line that is not a frame.
bool ReadFrame(std::string_view line, Frame& frame, bool& locationOnly) {
  constexpr std::string_view kAt = "    at ";
  if (line.substr(0, kAt.size()) != kAt) return false;
  line.remove_prefix(kAt.size());
  locationOnly = line.empty() || line.back() != ')';
  if (locationOnly) {
    ReadLocation(line, frame);
    return true;
  }
  std::size_t open = line.rfind(" (");
  if (open == std::string_view::npos) return false;
  frame.function = line.substr(0, open);
  ReadLocation(line.substr(open + 2, line.size() - open - 3), frame);
  return true;
}

std::string_view FunctionName(std::string_view function) {
  if (function == "<eval>") return "global code";
  if (function == "<anonymous>") return "";
  return function;
}

}  // namespace

ErrorLocation LocationOf(ContextRef ctx, ValueRef exception) {
  ErrorLocation location;
  const std::string stack = StringProperty(ctx, exception, "stack");
  bool located = false;
  for (std::string_view line : TextLines(stack)) {
    Frame frame;
    bool locationOnly = false;
    if (!ReadFrame(line, frame, locationOnly)) continue;
    if (!located && !frame.native && frame.line > 0) {
      location.url = std::string(frame.url);
      location.line = frame.line;
      // The other engine gives a syntax error its line alone.
      location.column = locationOnly ? 0 : frame.column;
      located = true;
    }
    // Where a syntax error is, not a frame that ran.
    if (locationOnly) continue;
    if (!location.stack.empty()) location.stack += '\n';
    location.stack += FunctionName(frame.function);
    location.stack += '@';
    if (frame.native) {
      location.stack += "[native code]";
    } else {
      location.stack += frame.url;
      // A frame of code run without a URL is named without its line, as on the other engine.
      if (!frame.url.empty() && frame.line > 0) {
        location.stack += ':' + std::to_string(frame.line) + ':' + std::to_string(frame.column);
      }
    }
  }
  return location;
}

}  // namespace script
