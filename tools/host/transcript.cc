#include "transcript.h"

#include <string_view>

#include "event_format.h"
#include "value_json.h"

namespace host_tool {
namespace {

using browser_process::Event;
using browser_process::EventKind;

std::string Quoted(std::string_view text) { return JsonText(Json(std::string(text))); }

std::string Prefix(const Event& event) {
  return std::string(event.kind == EventKind::kSent ? "→ [" : "← [") +
         std::to_string(event.browser) + "] ";
}

std::string Milliseconds(Transcript::Clock::duration duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) +
         " ms";
}

// The request of the DOM-ready report, which carries the document's whole HTML, in short.
std::string RequestText(const std::string& request) {
  bool tooDeep = false;
  const Json parsed = ParseJson(request, /*allowExceptions=*/false, &tooDeep);
  if (parsed.is_object() && parsed.value("method", Json()) == "external._OnDOMContentLoaded") {
    const Json params = parsed.value("params", Json());
    if (params.is_array() && params.size() == 2 && params[0].is_string() && params[1].is_string()) {
      return "DOM-ready report of " + Quoted(params[1].get<std::string>()) + " (" +
             std::to_string(params[0].get_ref<const std::string&>().size()) + " bytes of HTML)";
    }
  }
  return Quoted(request);
}

// The arguments after `first`, as JSON, each after ", ".
std::string RestText(const CefListValue& args, std::size_t first, int& nonFinite) {
  std::string text;
  for (std::size_t i = first; i < args.GetSize(); ++i) {
    text += ", " + JsonText(ListEntryToJson(args, i, nonFinite));
  }
  return text;
}

// The named arguments of the other messages the system knows; empty for one it does not know,
// or whose arguments are not those of that message.
std::string NamedArguments(const Event& event, int& nonFinite) {
  const std::string name = event.name.ToString();
  const CefListValue& args = *event.args;
  if (event.kind == EventKind::kMessage) {
    if (name == "sessionReleased" &&
        browser_process::StartsWithTypes(&args, {VTYPE_INT, VTYPE_STRING})) {
      return "session " + std::to_string(args.GetInt(0)) + ", " +
             Quoted(args.GetString(1).ToString()) + RestText(args, 2, nonFinite);
    }
    if (name == "OnBeforeNavigation" && browser_process::StartsWithTypes(&args, {VTYPE_STRING})) {
      return "url " + Quoted(args.GetString(0).ToString()) + RestText(args, 1, nonFinite);
    }
    return {};
  }
  if (name == "initalize_info" && browser_process::StartsWithTypes(&args, {VTYPE_DICTIONARY})) {
    return "settings " + JsonText(ListEntryToJson(args, 0, nonFinite)) +
           RestText(args, 1, nonFinite);
  }
  if (name == "CallJs" && browser_process::StartsWithTypes(&args, {VTYPE_STRING})) {
    return "function " + Quoted(args.GetString(0).ToString()) + RestText(args, 1, nonFinite);
  }
  if (name == "TopParentWndShowWindowNotify" &&
      browser_process::StartsWithTypes(&args, {VTYPE_BOOL})) {
    return std::string(args.GetBool(0) ? "shown" : "hidden") + RestText(args, 1, nonFinite);
  }
  return {};
}

}  // namespace

std::string Transcript::Line(const Event& event, int& nonFinite, Clock::time_point now) {
  if (event.kind == EventKind::kPageError) ++pageErrors_;
  if (event.kind != EventKind::kMessage && event.kind != EventKind::kSent) {
    return EventText(event, nonFinite);
  }
  const std::string name = event.name.ToString();
  const CefListValue& args = *event.args;
  if (name == "cefQueryMsg") {
    if (event.kind == EventKind::kMessage &&
        browser_process::StartsWithTypes(&args, {VTYPE_INT, VTYPE_INT, VTYPE_BOOL, VTYPE_INT,
                                                 VTYPE_INT, VTYPE_STRING, VTYPE_BOOL})) {
      return QueryLine(event, now);
    }
    if (event.kind == EventKind::kSent &&
        browser_process::StartsWithTypes(&args, {VTYPE_INT, VTYPE_INT, VTYPE_BOOL})) {
      const std::string line = AnswerLine(event, now);
      if (!line.empty()) return line;
    }
  } else if (name == "cefQueryCancelMsg" && event.kind == EventKind::kMessage &&
             browser_process::StartsWithTypes(&args, {VTYPE_INT, VTYPE_INT})) {
    return CancelLine(event);
  } else {
    if (name == "sessionReleased" && event.kind == EventKind::kMessage) ++sessionsReleased_;
    const std::string named = NamedArguments(event, nonFinite);
    if (!named.empty()) return Prefix(event) + name + "(" + named + ")";
  }
  return EventText(event, nonFinite);
}

std::string Transcript::QueryLine(const Event& event, Clock::time_point now) {
  const CefListValue& args = *event.args;
  QueryRecord& query = queries_[{event.browser, args.GetInt(3), args.GetInt(4)}];
  query = QueryRecord{args.GetString(5).ToString(), args.GetBool(6), now};
  return Prefix(event) + "cefQueryMsg(frame " +
         std::to_string(static_cast<std::uint32_t>(args.GetInt(0))) + ":" +
         std::to_string(static_cast<std::uint32_t>(args.GetInt(1))) + ", " +
         (args.GetBool(2) ? "main" : "sub-frame") + ", context " + std::to_string(args.GetInt(3)) +
         ", request " + std::to_string(args.GetInt(4)) + ", " + RequestText(query.request) + ", " +
         (query.persistent ? "persistent" : "once") + ")";
}

std::string Transcript::AnswerLine(const Event& event, Clock::time_point now) {
  const CefListValue& args = *event.args;
  const bool success = args.GetBool(2);
  std::string named = "context " + std::to_string(args.GetInt(0)) + ", request " +
                      std::to_string(args.GetInt(1)) + ", ";
  if (success &&
      browser_process::StartsWithTypes(&args, {VTYPE_INT, VTYPE_INT, VTYPE_BOOL, VTYPE_STRING})) {
    named += "success, " + Quoted(args.GetString(3).ToString());
  } else if (!success && browser_process::StartsWithTypes(&args, {VTYPE_INT, VTYPE_INT, VTYPE_BOOL,
                                                                  VTYPE_INT, VTYPE_STRING})) {
    named += "failure, code " + std::to_string(args.GetInt(3)) + ", " +
             Quoted(args.GetString(4).ToString());
  } else {
    return {};
  }
  std::string line = Prefix(event) + "cefQueryMsg(" + named + ")";
  auto found = queries_.find({event.browser, args.GetInt(0), args.GetInt(1)});
  const bool open = found != queries_.end() && !found->second.cancelled && !found->second.failed &&
                    (found->second.persistent || found->second.successes == 0);
  if (!open) return line + "  answers no open query: the renderer drops it";
  QueryRecord& query = found->second;
  if (success) {
    ++query.successes;
  } else {
    query.failed = true;
  }
  return line + "  answers " + RequestText(query.request) + " after " +
         Milliseconds(now - query.sent);
}

std::string Transcript::CancelLine(const Event& event) {
  const CefListValue& args = *event.args;
  const int context = args.GetInt(0);
  const int request = args.GetInt(1);
  std::string line = Prefix(event) + "cefQueryCancelMsg(context " + std::to_string(context) + ", " +
                     (request == 0 ? "every request" : "request " + std::to_string(request)) + ")";
  std::vector<std::string> cancelled;
  for (auto& [key, query] : queries_) {
    const auto& [browser, queryContext, queryRequest] = key;
    if (browser != event.browser || queryContext != context) continue;
    if (request != 0 && queryRequest != request) continue;
    const bool finished = query.failed || (!query.persistent && query.successes > 0);
    if (query.cancelled) continue;
    if (finished && request == 0) continue;
    // The page can cancel only a query it still holds: an answer sent before was still on
    // its way, and the renderer drops it.
    std::string text = RequestText(query.request);
    if (finished) {
      query.successes = 0;
      query.failed = false;
      text += " (its answer had not reached the page: dropped)";
    }
    query.cancelled = true;
    cancelled.push_back(std::move(text));
  }
  if (cancelled.empty()) return line;
  line += "  cancels ";
  for (std::size_t i = 0; i < cancelled.size(); ++i) line += (i ? ", " : "") + cancelled[i];
  return line;
}

std::vector<std::string> Transcript::Closing(Clock::time_point now) const {
  std::vector<std::string> lines;
  int answered = 0;
  int failed = 0;
  int cancelled = 0;
  int unanswered = 0;
  for (const auto& [key, query] : queries_) {
    const auto& [browser, context, request] = key;
    if (query.successes > 0) ++answered;
    if (query.failed) ++failed;
    if (query.cancelled) ++cancelled;
    if (query.successes > 0 || query.failed || query.cancelled) continue;
    ++unanswered;
    lines.push_back("  unanswered: [" + std::to_string(browser) + "] context " +
                    std::to_string(context) + ", request " + std::to_string(request) + ", " +
                    RequestText(query.request) + (query.persistent ? ", persistent" : "") +
                    ", sent " + Milliseconds(query.sent - start_) + " into the run");
  }
  lines.push_back("  summary: " + std::to_string(queries_.size()) + " queries sent, " +
                  std::to_string(answered) + " answered, " + std::to_string(failed) + " failed, " +
                  std::to_string(cancelled) + " cancelled, " + std::to_string(unanswered) +
                  " unanswered; " + std::to_string(sessionsReleased_) + " sessions released; " +
                  std::to_string(pageErrors_) + " page errors; " + Milliseconds(now - start_));
  return lines;
}

}  // namespace host_tool
