/*
 * Turns browser events into readable lines and follows each query from its sending to its end.
 * Line passes query, answer and cancel messages to QueryLine, AnswerLine and CancelLine, names the
 * arguments of other messages it knows, and leaves the rest to EventText. The three share
 * queries_: a query opens a record, answers and cancels change it, and Closing reads the records
 * for its totals. Events must therefore come in the order they happened, or an answer finds no
 * open query.
 */
#include "transcript.h"

#include <optional>
#include <string_view>

#include "bridge/session_messages.h"
#include "event_format.h"
#include "renderer/browser_messages.h"
#include "router/query_messages.h"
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

// The cast cuts toward zero, so 1.9 ms reads "1 ms" and anything under a millisecond "0 ms".
std::string Milliseconds(Transcript::Clock::duration duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) +
         " ms";
}

// The request of the DOM-ready report, which carries the document's whole HTML, in short.
std::string RequestText(const std::string& request) {
  bool tooDeep = false;
  // Text that is not JSON, or nests too deep, comes back as a discarded value; that is no object,
  // so the request is then quoted as it stands.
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
  const std::u16string name = event.name.ToString16();
  const CefListValue& args = *event.args;
  if (event.kind == EventKind::kMessage) {
    namespace released = session_released_message;
    // The types are checked before the arguments are read by position. Arguments beyond the
    // expected ones do not disqualify the message: RestText appends them.
    if (name == released::kName &&
        browser_process::StartsWithTypes(&args, {VTYPE_INT, VTYPE_STRING})) {
      return "session " + std::to_string(args.GetInt(released::kSessionId)) + ", " +
             Quoted(args.GetString(released::kSessionName).ToString()) +
             RestText(args, released::kSessionName + 1, nonFinite);
    }
    namespace navigation = before_navigation_message;
    if (name == navigation::kName && browser_process::StartsWithTypes(&args, {VTYPE_STRING})) {
      return "url " + Quoted(args.GetString(navigation::kUrl).ToString()) +
             RestText(args, navigation::kUrl + 1, nonFinite);
    }
    return {};
  }
  namespace settings = initialize_info_message;
  if (name == settings::kName && browser_process::StartsWithTypes(&args, {VTYPE_DICTIONARY})) {
    return "settings " + JsonText(ListEntryToJson(args, settings::kSettings, nonFinite)) +
           RestText(args, settings::kSettings + 1, nonFinite);
  }
  namespace call = call_js_message;
  if (name == call::kName && browser_process::StartsWithTypes(&args, {VTYPE_STRING})) {
    return "function " + Quoted(args.GetString(call::kFunctionName).ToString()) +
           RestText(args, call::kFirstArgument, nonFinite);
  }
  namespace visibility = window_visibility_message;
  if (name == visibility::kName && browser_process::StartsWithTypes(&args, {VTYPE_BOOL})) {
    return std::string(args.GetBool(visibility::kShown) ? "shown" : "hidden") +
           RestText(args, visibility::kShown + 1, nonFinite);
  }
  // The empty results are returned before any argument is converted, so nonFinite is untouched
  // when Line falls back to EventText for the same event.
  return {};
}

}  // namespace

std::string Transcript::Line(const Event& event, int& nonFinite, Clock::time_point now) {
  // Counted ahead of the return below, which page errors take because they are neither received
  // nor sent messages.
  if (event.kind == EventKind::kPageError) ++pageErrors_;
  if (event.kind != EventKind::kMessage && event.kind != EventKind::kSent) {
    return EventText(event, nonFinite);
  }
  const std::u16string name = event.name.ToString16();
  const CefListValue& args = *event.args;
  // Queries and their answers share this name and differ only in direction. One that ReadQuery or
  // ReadAnswer does not accept drops through to EventText at the end.
  if (name == kDefaultQueryMessageName) {
    if (event.kind == EventKind::kMessage) {
      if (const std::optional<browser_process::Query> query = browser_process::ReadQuery(args)) {
        return QueryLine(event, *query, now);
      }
    }
    if (event.kind == EventKind::kSent) {
      if (const std::optional<browser_process::Answer> answer = browser_process::ReadAnswer(args)) {
        return AnswerLine(event, *answer, now);
      }
    }
  } else if (name == kDefaultCancelMessageName && event.kind == EventKind::kMessage &&
             browser_process::StartsWithTypes(&args, {VTYPE_INT, VTYPE_INT})) {
    return CancelLine(event);
  } else {
    // Counted by name alone, before NamedArguments checks the argument types.
    if (name == session_released_message::kName && event.kind == EventKind::kMessage) {
      ++sessionsReleased_;
    }
    const std::string named = NamedArguments(event, nonFinite);
    if (!named.empty()) return Prefix(event) + event.name.ToString() + "(" + named + ")";
  }
  return EventText(event, nonFinite);
}

std::string Transcript::QueryLine(const Event& event, const browser_process::Query& sent,
                                  Clock::time_point now) {
  QueryRecord& query = queries_[{event.browser, sent.contextId, sent.requestId}];
  // Replaces the whole record, so an id used again in the same browser and context starts with no
  // answers, failure or cancel.
  query = QueryRecord{sent.request.ToString(), sent.persistent, now};
  // Made unsigned so that the shift brings in zeros even for a negative id. The low half is
  // printed first: 21474836482, which is 5 * 2^32 + 2, reads "2:5".
  const auto frameBits = static_cast<std::uint64_t>(sent.frameId);
  return Prefix(event) + event.name.ToString() + "(frame " +
         std::to_string(static_cast<std::uint32_t>(frameBits)) + ":" +
         std::to_string(static_cast<std::uint32_t>(frameBits >> 32)) + ", " +
         (sent.isMainFrame ? "main" : "sub-frame") + ", context " + std::to_string(sent.contextId) +
         ", request " + std::to_string(sent.requestId) + ", " + RequestText(query.request) + ", " +
         (query.persistent ? "persistent" : "once") + ")";
}

std::string Transcript::AnswerLine(const Event& event, const browser_process::Answer& sent,
                                   Clock::time_point now) {
  const bool success = sent.answer.success;
  std::string named = "context " + std::to_string(sent.contextId) + ", request " +
                      std::to_string(sent.requestId) + ", ";
  if (success) {
    named += "success, " + Quoted(sent.answer.response.ToString());
  } else {
    named += "failure, code " + std::to_string(sent.answer.code) + ", " +
             Quoted(sent.answer.message.ToString());
  }
  std::string line = Prefix(event) + event.name.ToString() + "(" + named + ")";
  auto found = queries_.find({event.browser, sent.contextId, sent.requestId});
  // A query that is not persistent closes at its first success; a persistent one takes any number
  // of successes and closes only on a failure or a cancel. After two successes and a failure, a
  // fourth answer finds nothing open.
  const bool open = found != queries_.end() && !found->second.cancelled && !found->second.failed &&
                    (found->second.persistent || found->second.successes == 0);
  if (!open) return line + "  answers no open query: the renderer drops it";
  QueryRecord& query = found->second;
  if (success) {
    ++query.successes;
  } else {
    query.failed = true;
  }
  // Measured from the sending of the query, for later answers too: a persistent query sent at 100
  // ms and answered at 150 and 400 ms shows 50 ms, then 300 ms.
  return line + "  answers " + RequestText(query.request) + " after " +
         Milliseconds(now - query.sent);
}

// Marks the matching queries cancelled and lists them in the order of their request ids, since the
// map sorts by browser, context and request.
std::string Transcript::CancelLine(const Event& event) {
  const CefListValue& args = *event.args;
  const int context = args.GetInt(cancel_message::kContextId);
  const int request = args.GetInt(cancel_message::kRequestId);
  std::string line =
      Prefix(event) + event.name.ToString() + "(context " + std::to_string(context) + ", " +
      (request == cancel_message::kEveryRequest ? "every request"
                                                : "request " + std::to_string(request)) +
      ")";
  std::vector<std::string> cancelled;
  for (auto& [key, query] : queries_) {
    const auto& [browser, queryContext, queryRequest] = key;
    if (browser != event.browser || queryContext != context) continue;
    if (request != cancel_message::kEveryRequest && queryRequest != request) continue;
    const bool finished = query.failed || (!query.persistent && query.successes > 0);
    // A repeated cancel changes nothing, and its line names no query.
    if (query.cancelled) continue;
    // A cancel of every request leaves finished queries as answered or failed. Only a cancel that
    // names a finished query shows that the page was still waiting for it.
    if (finished && request == cancel_message::kEveryRequest) continue;
    // The page can cancel only a query it still holds: an answer sent before was still on
    // its way, and the renderer drops it.
    std::string text = RequestText(query.request);
    if (finished) {
      // Clearing the outcome moves the query from the answered or failed total to the cancelled
      // one in Closing.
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
    // These totals can overlap: a persistent query with two successes and then a failure counts
    // once as answered and once as failed. Only the unanswered total excludes the other three, so
    // the four may add up to more than the queries sent.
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
