#include "event_format.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "json_text.h"
#include "value_json.h"

namespace host_tool {
namespace {

using browser_process::Event;
using browser_process::EventKind;

const char* KindName(EventKind kind) {
  switch (kind) {
    case EventKind::kMessage: return "message";
    case EventKind::kSent: return "sent";
    case EventKind::kConsole: return "console";
    case EventKind::kDebug: return "debug";
    case EventKind::kLoaded: return "loaded";
    case EventKind::kCancelled: return "cancelled";
    case EventKind::kEval: return "eval";
    case EventKind::kError: return "error";
    case EventKind::kExit: return "exit";
  }
  return "?";
}

// The result of an eval as JSON on one line; the renderer's text as a string if it is not JSON.
std::string EvalResultJson(const std::string& result) {
  if (nlohmann::json::accept(result)) return CompactJson(result);
  std::string quoted;
  AppendJsonString(result, quoted);
  return quoted;
}

class JsonObject {
 public:
  explicit JsonObject(EventKind kind) { String("event", KindName(kind)); }

  JsonObject& String(std::string_view key, std::string_view value) {
    Key(key);
    AppendJsonString(value, out_);
    return *this;
  }
  JsonObject& Int(std::string_view key, int value) {
    Key(key);
    out_ += std::to_string(value);
    return *this;
  }
  JsonObject& Bool(std::string_view key, bool value) {
    Key(key);
    out_ += value ? "true" : "false";
    return *this;
  }
  JsonObject& Raw(std::string_view key, std::string_view json) {
    Key(key);
    out_ += json;
    return *this;
  }
  std::string Finish() { return std::move(out_) + "}"; }

 private:
  void Key(std::string_view key) {
    out_ += out_.empty() ? '{' : ',';
    AppendJsonString(key, out_);
    out_ += ':';
  }
  std::string out_;
};

// The arguments as the text form shows them: each as JSON, separated by ", ".
std::string ArgumentsText(const CefListValue& args, int& nonFinite) {
  std::string text;
  for (std::size_t i = 0; i < args.GetSize(); ++i) {
    if (i > 0) text += ", ";
    AppendListEntryJson(args, i, text, nonFinite);
  }
  return text;
}

std::string FrameText(const std::string& frame) {
  return frame == "main" ? "the main frame" : "frame " + frame;
}

std::string BrowserText(int browser) { return "[" + std::to_string(browser) + "] "; }

// The text with its line breaks shown as \n and \r, so that an event stays on one line.
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

std::string WithoutFinalLineBreak(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::string EventJson(const Event& event, int& nonFinite) {
  JsonObject json(event.kind);
  switch (event.kind) {
    case EventKind::kMessage:
    case EventKind::kSent: {
      std::string args;
      AppendListJson(*event.args, args, nonFinite);
      json.Int("browser", event.browser).String("name", event.name.ToString()).Raw("args", args);
      break;
    }
    case EventKind::kConsole:
      json.Int("browser", event.browser)
          .String("frame", event.frame)
          .String("level", event.level)
          .String("text", event.text);
      break;
    case EventKind::kDebug: json.String("text", event.text); break;
    case EventKind::kLoaded:
      json.Int("browser", event.browser)
          .String("frame", event.frame)
          .String("url", event.url)
          .Bool("main", event.main);
      break;
    case EventKind::kCancelled:
      json.Int("browser", event.browser).String("frame", event.frame).String("url", event.url);
      break;
    case EventKind::kEval:
      json.Int("browser", event.browser).String("frame", event.frame);
      if (event.ok) {
        json.Raw("result", EvalResultJson(event.text));
      } else {
        json.String("exception", event.text);
      }
      break;
    case EventKind::kError: json.String("message", event.text); break;
    case EventKind::kExit:
      json.Int("code", event.code);
      if (event.signal != 0) json.Int("signal", event.signal);
      if (event.killed) json.Bool("killed", true);
      break;
  }
  return json.Finish();
}

std::string EventText(const Event& event, int& nonFinite) {
  switch (event.kind) {
    case EventKind::kMessage:
    case EventKind::kSent:
      return (event.kind == EventKind::kSent ? "→ " : "← ") + BrowserText(event.browser) +
             event.name.ToString() + "(" + ArgumentsText(*event.args, nonFinite) + ")";
    case EventKind::kConsole:
      return "  " + BrowserText(event.browser) + "console." + event.level + " in " +
             FrameText(event.frame) + ": " + OneLine(event.text);
    case EventKind::kDebug: return "  debug: " + OneLine(WithoutFinalLineBreak(event.text));
    case EventKind::kLoaded:
      return "  " + BrowserText(event.browser) + "loaded " + (event.main ? "main " : "") +
             "frame " + event.frame + ": " + OneLine(event.url);
    case EventKind::kCancelled:
      return "  " + BrowserText(event.browser) + "cancelled the navigation of frame " +
             event.frame + " to " + OneLine(event.url);
    case EventKind::kEval:
      return "  " + BrowserText(event.browser) + "eval in " + FrameText(event.frame) +
             (event.ok ? ": " + EvalResultJson(event.text) : " threw: " + OneLine(event.text));
    case EventKind::kError: return "! error: " + OneLine(event.text);
    case EventKind::kExit: {
      if (event.signal == 0) return "  exit code " + std::to_string(event.code);
      std::string text =
          "  exit: signal " + std::to_string(event.signal) + " (" + strsignal(event.signal) + ")";
      return event.killed ? text + ", sent by the host" : text;
    }
  }
  return {};
}

}  // namespace host_tool
