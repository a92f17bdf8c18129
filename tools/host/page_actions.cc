/*
 * Turns an action into one script expression and reads that script's JSON result back as an error
 * text, or as nothing when it worked. The finder calls the action's function only if the selector
 * finds an element. The keys the scripts return (done, unsupported, missing, unfit) are the ones
 * ActionProblem looks up, so the two must change together.
 */
#include "page_actions.h"

#include "event_format.h"

namespace host_tool {
namespace {

// Each action is one function of the element the selector finds (and the value), run by the
// same wrapper; its result is {"done":true} or says what was missing.
constexpr const char* kFind = R"JS((function (selector, value, act) {
  if (typeof document.querySelector !== "function") return {unsupported: "document.querySelector"};
  var element = document.querySelector(selector);
  if (!element) return {missing: true};
  return act(element, value);
}))JS";

constexpr const char* kClick = R"JS(function (element) {
  if (typeof element.click !== "function") return {unsupported: "click()"};
  element.click();
  return {done: true};
})JS";

// The value is set before the events fire, so listeners already read the new text. The events
// bubble, so listeners on a form around the field hear them too.
constexpr const char* kFill = R"JS(function (element, value) {
  if (typeof Event !== "function") return {unsupported: "new Event()"};
  if (!("value" in element)) return {unfit: "has no value to fill"};
  if (typeof element.focus === "function") element.focus();
  element.value = value;
  element.dispatchEvent(new Event("input", {bubbles: true}));
  element.dispatchEvent(new Event("change", {bubbles: true}));
  return {done: true};
})JS";

// requestSubmit is a user's submission: the form's checks run and "submit" fires, cancelable.
constexpr const char* kSubmit = R"JS(function (element) {
  var form = element.tagName === "FORM" ? element : element.form;
  if (!form) return {unfit: "is no form and in none"};
  var button = element !== form && (element.type === "submit" || element.type === "image");
  if (typeof form.requestSubmit !== "function") return {unsupported: "form.requestSubmit()"};
  form.requestSubmit(button ? element : undefined);
  return {done: true};
})JS";

// Any other kind is named "submit", as ActionScript also falls back to kSubmit: callers pass only
// the three actions.
const char* ActionName(CommandKind kind) {
  switch (kind) {
    case CommandKind::kClick: return "click";
    case CommandKind::kFill: return "fill";
    default: return "submit";
  }
}

}  // namespace

std::string ActionScript(const Command& command) {
  const char* act = command.kind == CommandKind::kClick  ? kClick
                    : command.kind == CommandKind::kFill ? kFill
                                                         : kSubmit;
  // The selector and the value go in as JSON strings, so no text of theirs becomes code.
  return std::string(kFind) + "(" + JsonText(Json(command.selector)) + ", " +
         JsonText(Json(command.value)) + ", " + act + ")";
}

std::optional<std::string> ActionProblem(const Command& command, const std::string& frame,
                                         const std::string& result) {
  // With exceptions turned off, text that is not JSON gives a discarded value, which is no object
  // and so falls through to the last return.
  const Json outcome = Json::parse(result, nullptr, false);
  if (outcome.is_object() && outcome.value("done", false)) return std::nullopt;
  const std::string action = "\"" + std::string(ActionName(command.kind)) + "\"";
  const std::string selector = JsonText(Json(command.selector));
  if (outcome.is_object() && outcome.contains("unsupported")) {
    return "the stand-in engine's DOM has no " + outcome.value("unsupported", "") + ", which " +
           action +
           " needs: it is small on purpose, and real pages are tested with --engine "
           "webkit";
  }
  if (outcome.is_object() && outcome.value("missing", false)) {
    return "no element of frame " + frame + " matches the selector " + selector;
  }
  if (outcome.is_object() && outcome.contains("unfit")) {
    // The script's words complete the sentence. Filling a heading gives: the element that "#title"
    // selects has no value to fill, so "fill" cannot act on it.
    return "the element that " + selector + " selects " + outcome.value("unfit", "") + ", so " +
           action + " cannot act on it";
  }
  // Reached by a result with none of the known keys, which is quoted as it came.
  return action + " gave " + result + " instead of doing its work";
}

}  // namespace host_tool
