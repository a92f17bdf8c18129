/*
 * Keeps the stack of contexts that run script or native handlers, innermost at the back. Pushes
 * and pops must pair up; the two lookups read the stack and give null when nothing fits.
 */
#include "standin/script/script_host.h"

#include "standin/script/script_context.h"

namespace script {

ScriptHost::ScriptHost() = default;
ScriptHost::~ScriptHost() = default;

ScriptContext* ScriptHost::CurrentContext() const {
  return stack_.empty() ? nullptr : stack_.back().context.get();
}

ScriptContext* ScriptHost::EnteredContext() const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (it->entered) return it->context.get();
  }
  return nullptr;
}

void ScriptHost::PushContext(ScriptContext& context, bool entered) {
  stack_.push_back({CefRefPtr<ScriptContext>(&context), entered});
}

void ScriptHost::PopContext() {
  if (!stack_.empty()) stack_.pop_back();
}

bool ScriptHost::ExitEntered(ScriptContext& context) {
  // Checked before popping, so an exit out of turn leaves the stack unchanged.
  if (stack_.empty() || stack_.back().context.get() != &context || !stack_.back().entered) {
    return false;
  }
  stack_.pop_back();
  return true;
}

void ScriptHost::ClearContextStack() { stack_.clear(); }

}  // namespace script
