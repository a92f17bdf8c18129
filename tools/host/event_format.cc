/*
 * Turns a renderer event into either a JSON object or a line for a person. EventObject picks the
 * members by kind, and EventJson puts that object on one line through JsonText; EventText switches
 * on the same kinds but builds its line from the small helpers. Both add to the caller's nonFinite
 * while converting message arguments and do not reset it, so the caller starts it at zero.
 * EventText leaves most control characters as they are; VisibleText is a separate last step for
 * output to a terminal.
 */
#include "event_format.h"

#include <cstring>
#include <string_view>

#include "value_json.h"

namespace host_tool {
namespace {

using browser_process::Event;
using browser_process::EventKind;

// These strings become the "event" member that patterns match, so a new kind needs its name here
// and the same spelling in EventForms.
const char* KindName(EventKind kind) {
  switch (kind) {
    case EventKind::kMessage: return "message";
    case EventKind::kSent: return "sent";
    case EventKind::kConsole: return "console";
    case EventKind::kPageError: return "page-error";
    case EventKind::kDebug: return "debug";
    case EventKind::kLoaded: return "loaded";
    case EventKind::kCancelled: return "cancelled";
    case EventKind::kEval: return "eval";
    case EventKind::kError: return "error";
    case EventKind::kExit: return "exit";
    case EventKind::kShellOpen: return "shell-open";
  }
  return "?";
}

// The result of an eval as JSON; the renderer's text as a string if it is not JSON or nests too
// deeply to be kept as JSON.
Json EvalResult(const std::string& result) {
  bool tooDeep = false;
  // With exceptions off, text that does not parse comes back as a discarded value instead of a
  // throw, so a result such as the bare word undefined is kept as the JSON string "undefined".
  Json parsed = ParseJson(result, /*allowExceptions=*/false, &tooDeep);
  return parsed.is_discarded() ? Json(result) : parsed;
}

// The arguments as the text form shows them: each as JSON, separated by ", ".
std::string ArgumentsText(const CefListValue& args, int& nonFinite) {
  std::string text;
  for (std::size_t i = 0; i < args.GetSize(); ++i) {
    if (i > 0) text += ", ";
    text += JsonText(ListEntryToJson(args, i, nonFinite));
  }
  return text;
}

std::string FrameText(const std::string& frame) {
  return frame == "main" ? "the main frame" : "frame " + frame;
}

std::string BrowserText(int browser) { return "[" + std::to_string(browser) + "] "; }

// Strips every trailing \r and \n, so "a\r\n\n" becomes "a"; breaks inside the text stay.
std::string WithoutFinalLineBreak(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// "url:line:column", as much of it as the engine knew.
std::string PlaceText(const Event& event) {
  if (event.url.empty() && event.line == 0) return "";
  std::string place = " at " + (event.url.empty() ? std::string("?") : event.url);
  if (event.line > 0) place += ":" + std::to_string(event.line);
  if (event.line > 0 && event.column > 0) place += ":" + std::to_string(event.column);
  return place;
}

}  // namespace

// An indent of -1 keeps the whole value on one line, and line feeds inside strings come out
// escaped. Valid non-ASCII text stays as UTF-8.
std::string JsonText(const Json& json) {
  // Text from a page need not be valid UTF-8; what is not shows as U+FFFD, so the line stays
  // JSON.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json EventObject(const Event& event, int& nonFinite) {
  Json json = {{"event", KindName(event.kind)}};
  switch (event.kind) {
    case EventKind::kMessage:
    case EventKind::kSent:
      json["browser"] = event.browser;
      json["name"] = event.name.ToString();
      // args must not be null for these two kinds, as it is dereferenced here and in EventText.
      json["args"] = ListToJson(*event.args, nonFinite);
      break;
    case EventKind::kConsole:
      json["browser"] = event.browser;
      json["frame"] = event.frame;
      json["level"] = event.level;
      json["text"] = event.text;
      break;
    case EventKind::kPageError:
      json["browser"] = event.browser;
      json["frame"] = event.frame;
      json["message"] = event.text;
      json["url"] = event.url;
      json["line"] = event.line;
      json["column"] = event.column;
      json["stack"] = event.stack;
      break;
    case EventKind::kDebug: json["text"] = event.text; break;
    case EventKind::kLoaded:
      json["browser"] = event.browser;
      json["frame"] = event.frame;
      json["url"] = event.url;
      json["main"] = event.main;
      break;
    case EventKind::kCancelled:
      json["browser"] = event.browser;
      json["frame"] = event.frame;
      json["url"] = event.url;
      break;
    case EventKind::kEval:
      json["browser"] = event.browser;
      json["frame"] = event.frame;
      // Exactly one of "result" and "exception" is present, so a pattern can tell an eval that
      // threw from one that returned by the member it names.
      if (event.ok) {
        json["result"] = EvalResult(event.text);
      } else {
        json["exception"] = event.text;
      }
      break;
    case EventKind::kError: json["message"] = event.text; break;
    case EventKind::kExit:
      json["code"] = event.code;
      // Here and for "truncated", the member is left out instead of written as 0 or false.
      // MatchesPattern needs a named member to be present, so a pattern with "killed": false does
      // not match an exit that lacks it.
      if (event.signal != 0) json["signal"] = event.signal;
      if (event.killed) json["killed"] = true;
      break;
    case EventKind::kShellOpen:
      json["url"] = event.url;
      if (event.truncated) json["truncated"] = true;
      break;
  }
  return json;
}

std::string EventJson(const Event& event, int& nonFinite) {
  return JsonText(EventObject(event, nonFinite));
}

std::string EventText(const Event& event, int& nonFinite) {
  switch (event.kind) {
    case EventKind::kMessage:
    case EventKind::kSent:
      return (event.kind == EventKind::kSent ? "→ " : "← ") + BrowserText(event.browser) +
             event.name.ToString() + "(" + ArgumentsText(*event.args, nonFinite) + ")";
    case EventKind::kConsole:
      return "  " + BrowserText(event.browser) + "console." + event.level + " in " +
             FrameText(event.frame) + ": " + event.text;
    case EventKind::kPageError: {
      std::string text = "! " + BrowserText(event.browser) + "page error in " +
                         FrameText(event.frame) + ": " + event.text + PlaceText(event);
      return event.stack.empty() ? text : text + "; stack: " + event.stack;
    }
    case EventKind::kDebug: return "  debug: " + WithoutFinalLineBreak(event.text);
    case EventKind::kLoaded:
      return "  " + BrowserText(event.browser) + "loaded " + (event.main ? "main " : "") +
             "frame " + event.frame + ": " + event.url;
    case EventKind::kCancelled:
      return "  " + BrowserText(event.browser) + "cancelled the navigation of frame " +
             event.frame + " to " + event.url;
    case EventKind::kEval:
      return "  " + BrowserText(event.browser) + "eval in " + FrameText(event.frame) +
             (event.ok ? ": " + JsonText(EvalResult(event.text)) : " threw: " + event.text);
    case EventKind::kError: return "! error: " + event.text;
    case EventKind::kExit: {
      // A signal other than 0 takes the place of the exit code in the readable line; the JSON form
      // carries both.
      if (event.signal == 0) return "  exit code " + std::to_string(event.code);
      std::string text =
          "  exit: signal " + std::to_string(event.signal) + " (" + strsignal(event.signal) + ")";
      return event.killed ? text + ", sent by the host" : text;
    }
    case EventKind::kShellOpen:
      return "  shell open: " + event.url + (event.truncated ? " (cut short)" : "");
  }
  return {};
}

std::string VisibleText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string visible;
  visible.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // char may be signed, which would make UTF-8 bytes from 0x80 up negative and send them into
    // the branch for values below 0x20.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      visible += "\\n";
    } else if (byte == '\r') {
      visible += "\\r";
    } else if (byte == '\t') {
      visible += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      // The high and low halves of the byte become two hex digits: ESC, 0x1b, is written \x1b.
      visible += "\\x";
      visible += kHex[byte >> 4];
      visible += kHex[byte & 0xf];
    } else if (byte == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080 to U+009F, the C1 controls (CSI among them), in UTF-8.
      const auto second = static_cast<unsigned char>(text[++i]);
      visible += "\\u00";
      visible += kHex[second >> 4];
      visible += kHex[second & 0xf];
    } else {
      visible += text[i];
    }
  }
  return visible;
}

}  // namespace host_tool
