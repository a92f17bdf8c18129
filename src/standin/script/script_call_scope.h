// The part of an engine's own loop that calls into script: a task, a timer, a navigation, a
// message handled. An engine opens one around each such turn; an entered context is one too. On an
// engine that counts references (QuickJS) the values native code made during the turn and did not
// protect go when the outermost scope ends, as the values of a call into script do; on one that
// scans the native stack (JavaScriptCore) the scope does nothing, the collector finding what native
// code still holds.
#pragma once

#include "standin/script/script_types.h"

namespace script {

class ScriptCallScope {
 public:
#if defined(TESSALY_SCRIPT_QUICKJS)
  explicit ScriptCallScope(ContextGroupRef group);
  explicit ScriptCallScope(ContextRef ctx);
  ~ScriptCallScope();
#else
  explicit ScriptCallScope(ContextGroupRef) {}
  explicit ScriptCallScope(ContextRef) {}
#endif
  ScriptCallScope(const ScriptCallScope&) = delete;
  ScriptCallScope& operator=(const ScriptCallScope&) = delete;

#if defined(TESSALY_SCRIPT_QUICKJS)

 private:
  ContextGroupRef group_;
#endif
};

}  // namespace script
