// The seam between the script layer and the engine that hosts it.
//
// The script layer (values, contexts, native functions and user data, exceptions) runs on the
// build's script engine alone (script_types.h); where its work depends on how the host runs pages
// (which context is current, which thread script runs on, when deferred work happens, how an
// uncaught error is reported) it asks the process's host through this interface. The headless
// engine's renderer is one host; an engine that runs the script engine in its own process and loop
// is another.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "engine/cef_base.h"
#include "engine/cef_string.h"
#include "standin/script/script_types.h"

namespace script {

class NativeObjects;
class ScriptContext;

class ScriptHost {
 public:
  // The host of this process, if one runs: script callbacks (native functions, accessors,
  // finalizers) and the engine interface's static operations find it here.
  static ScriptHost* Current() { return current_.load(std::memory_order_acquire); }

  // Whether the calling thread is the one script runs on. Values may be released on any
  // thread; everything else happens on this one.
  virtual bool OnScriptThread() const = 0;

  // The contexts running script or native handlers, innermost last. A context pushed as
  // entered is also the entered context; Enter and Exit nest. Every host keeps them alike, so
  // the stack is the script layer's own; a context on it is kept alive while it is there.
  ScriptContext* CurrentContext() const;
  ScriptContext* EnteredContext() const;
  void PushContext(ScriptContext& context, bool entered);
  void PopContext();
  // Pops the innermost context if it is `context` and was entered; false otherwise.
  bool ExitEntered(ScriptContext& context);

  // The records of native functions and objects of every context of this host. The host
  // calls ReleaseCollected on the script thread once collected objects were noted
  // (HasCollected), outside the collector.
  virtual NativeObjects& nativeObjects() = 0;

  // A value was released off the script thread. Its context keeps the protection to drop
  // until the host calls the context's ApplyDeferredUnprotects on the script thread, which it
  // does at its next turn.
  virtual void NoteDeferredUnprotect() = 0;

  // Storage for script values (ValueStorage keeps it): Take gives null and Keep false when
  // the host keeps none, or off the script thread.
  virtual void* TakeValueStorage(std::size_t size) = 0;
  virtual bool KeepValueStorage(void* block, std::size_t size) = 0;

  // What script started by ScriptContext::RunScript or CallFunction threw and did not catch;
  // `code` and `line` locate it when it arose in code run from text.
  virtual void ReportUncaught(ScriptContext& context, ValueRef exception, const CefString* code,
                              int line) = 0;

 protected:
  ScriptHost();
  virtual ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Makes `host` the process's host; null when it goes.
  static void SetCurrent(ScriptHost* host) { current_.store(host, std::memory_order_release); }
  // Forgets every context on the stack, for a host that shuts down.
  void ClearContextStack();

 private:
  struct StackEntry {
    CefRefPtr<ScriptContext> context;
    bool entered;
  };
  std::vector<StackEntry> stack_;

  // Read on every value made and every native call, so it is inline.
  static inline std::atomic<ScriptHost*> current_{nullptr};
};

}  // namespace script
