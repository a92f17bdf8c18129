/*
 * Keeps the list of unanswered queries by replaying the run's events. Follow hands each new event
 * to Take, which adds a query or removes those that an answer or a cancel ends; Matching only
 * reads the list. A query is known by its browser, context and request together.
 */
#include "open_queries.h"

#include "engine/cef_string.h"
#include "event_pattern.h"
#include "router/query_messages.h"

namespace host_tool {
namespace {

const std::string kQueryName = CefString(kDefaultQueryMessageName).ToString();
const std::string kCancelName = CefString(kDefaultCancelMessageName).ToString();

bool IntAt(const Json& args, std::size_t index) {
  return args.size() > index && args[index].is_number_integer();
}

}  // namespace

void OpenQueries::Follow(const std::vector<Json>& events) {
  // The position is kept between calls, so the same growing list must be passed each time, or
  // events would be skipped.
  for (; followed_ < events.size(); ++followed_) Take(events[followed_]);
}

std::vector<OpenQuery> OpenQueries::Matching(const Json& pattern) const {
  std::vector<OpenQuery> found;
  for (const OpenQuery& query : open_) {
    if (MatchesPattern(Json(query.text), pattern)) found.push_back(query);
  }
  return found;
}

void OpenQueries::Take(const Json& event) {
  const std::string kind = event.value("event", "");
  if (kind != "message" && kind != "sent") return;
  const std::string name = event.value("name", "");
  const auto argsFound = event.find("args");
  if (argsFound == event.end() || !argsFound->is_array()) return;
  const Json& args = *argsFound;
  const int browser = event.value("browser", 0);
  // The name alone does not tell a query from its answer, as both carry kQueryName: coming from
  // the renderer it is a query, sent to it an answer.
  if (kind == "message" && name == kQueryName) {
    using namespace query_message;
    // Every index and type is checked before get, because a page's renderer may send arguments of
    // another shape; such a message is passed over.
    if (!IntAt(args, kContextId) || !IntAt(args, kRequestId) || args.size() <= kPersistent ||
        !args[kRequest].is_string() || !args[kPersistent].is_boolean()) {
      return;
    }
    open_.push_back(OpenQuery{browser, args[kContextId].get<int>(), args[kRequestId].get<int>(),
                              args[kRequest].get<std::string>(), args[kPersistent].get<bool>()});
    return;
  }
  // An answer and a cancel name the query alike: its context, then its request.
  static_assert(answer_message::kContextId == cancel_message::kContextId &&
                answer_message::kRequestId == cancel_message::kRequestId);
  if (!IntAt(args, answer_message::kContextId) || !IntAt(args, answer_message::kRequestId)) return;
  const int context = args[answer_message::kContextId].get<int>();
  const int request = args[answer_message::kRequestId].get<int>();
  if (kind == "sent" && name == kQueryName && args.size() > answer_message::kSucceeded &&
      args[answer_message::kSucceeded].is_boolean()) {
    const bool success = args[answer_message::kSucceeded].get<bool>();
    std::erase_if(open_, [&](const OpenQuery& query) {
      // A success leaves a persistent query open for further answers, and a failure closes either
      // sort. After two successes and a failure, a persistent query goes at the failure, an
      // ordinary one at the first success.
      return query.browser == browser && query.context == context && query.request == request &&
             (!success || !query.persistent);
    });
    return;
  }
  if (kind == "message" && name == kCancelName) {
    // Request 0 cancels every query of the context: the page's context went.
    std::erase_if(open_, [&](const OpenQuery& query) {
      return query.browser == browser && query.context == context &&
             (request == cancel_message::kEveryRequest || query.request == request);
    });
  }
}

}  // namespace host_tool
