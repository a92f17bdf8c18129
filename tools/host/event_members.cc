/*
 * Holds the table of event names with their members and checks a scenario's pattern against it.
 * EventNameProblem first settles which form the pattern's "event" names, then looks up each key of
 * the pattern among the members of that form, or of all forms when none is named. Only top-level
 * names are checked, not the values under them, and the first problem found is the one returned.
 */
#include "event_members.h"

#include <algorithm>

#include "nearest_name.h"

namespace host_tool {
namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool Has(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

const std::vector<EventForm>& EventForms() {
  // The string views point at literals, so they stay valid for the whole run. The table has to
  // keep step with EventObject and EventPrinter: the file and line of an error, for instance, are
  // added by EventPrinter::Print, and a member left out here is refused in patterns.
  static const std::vector<EventForm> forms = {
      {"message", {"browser", "name", "args"}},
      {"sent", {"browser", "name", "args"}},
      {"console", {"browser", "frame", "level", "text"}},
      {"page-error", {"browser", "frame", "message", "url", "line", "column", "stack"}},
      {"debug", {"text"}},
      {"loaded", {"browser", "frame", "url", "main"}},
      {"cancelled", {"browser", "frame", "url"}},
      {"eval", {"browser", "frame", "result", "exception"}},
      {"error", {"message", "file", "line"}},
      {"passed", {"file", "line", "expect", "absent"}},
      {"failed", {"file", "line", "expect", "absent", "command", "why", "last"}},
      {"exit", {"code", "signal", "killed"}},
      {"shell-open", {"url", "truncated"}},
  };
  return forms;
}

std::optional<std::string> EventNameProblem(const Json& pattern) {
  const EventForm* form = nullptr;
  const auto named = pattern.find("event");
  if (named != pattern.end() && named->is_string()) {
    const std::string& name = named->get_ref<const std::string&>();
    std::vector<std::string_view> names;
    for (const EventForm& candidate : EventForms()) {
      if (candidate.name == name) form = &candidate;
      names.push_back(candidate.name);
    }
    if (!form) return "no event is named " + Quoted(name) + DidYouMean(name, names);
  }
  // form points into the static table, so comparing addresses picks out its entry. It is still
  // null when the pattern has no "event" or one that is not text, such as {"$regex": "^page"};
  // members is then the union over all events.
  std::vector<std::string_view> members;
  for (const EventForm& candidate : EventForms()) {
    if (form && form != &candidate) continue;
    for (std::string_view member : candidate.members) {
      if (!Has(members, member)) members.push_back(member);
    }
  }
  for (const auto& [key, value] : pattern.items()) {
    if (key == "event" || Has(members, key)) continue;
    std::string problem = form ? Quoted(form->name) + " events have no member " + Quoted(key)
                               : "no event has a member " + Quoted(key);
    problem += DidYouMean(key, members);
    if (form) {
      std::string listed;
      for (std::string_view member : form->members)
        listed += (listed.empty() ? "" : ", ") + Quoted(member);
      problem += " (they have " + listed + ")";
    }
    return problem;
  }
  return std::nullopt;
}

}  // namespace host_tool
