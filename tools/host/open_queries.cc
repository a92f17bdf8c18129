#include "open_queries.h"

#include "event_pattern.h"

namespace host_tool {
namespace {

constexpr const char* kQueryName = "cefQueryMsg";
constexpr const char* kCancelName = "cefQueryCancelMsg";

bool IntAt(const Json& args, std::size_t index) {
  return args.size() > index && args[index].is_number_integer();
}

}  // namespace

void OpenQueries::Follow(const std::vector<Json>& events) {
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
  if (kind == "message" && name == kQueryName) {
    if (!IntAt(args, 3) || !IntAt(args, 4) || args.size() < 7 || !args[5].is_string() ||
        !args[6].is_boolean()) {
      return;
    }
    open_.push_back(OpenQuery{browser, args[3].get<int>(), args[4].get<int>(),
                              args[5].get<std::string>(), args[6].get<bool>()});
    return;
  }
  if (!IntAt(args, 0) || !IntAt(args, 1)) return;
  const int context = args[0].get<int>();
  const int request = args[1].get<int>();
  if (kind == "sent" && name == kQueryName && args.size() > 2 && args[2].is_boolean()) {
    const bool success = args[2].get<bool>();
    std::erase_if(open_, [&](const OpenQuery& query) {
      return query.browser == browser && query.context == context && query.request == request &&
             (!success || !query.persistent);
    });
    return;
  }
  if (kind == "message" && name == kCancelName) {
    // Request 0 cancels every query of the context: the page's context went.
    std::erase_if(open_, [&](const OpenQuery& query) {
      return query.browser == browser && query.context == context &&
             (request == 0 || query.request == request);
    });
  }
}

}  // namespace host_tool
