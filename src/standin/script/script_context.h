// A script context: one global context of the script engine, in the host's group, with the values
// native code holds in it and what the engine interface does with it (entering, evaluating,
// defining properties). The host's own context class derives from it and adds the page side
// (its browser and frame among them, for GetBrowser and GetFrame).
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/cef_v8.h"
#include "standin/script/script_call_scope.h"
#include "standin/script/script_operations.h"
#include "standin/script/script_types.h"

namespace script {

class ScriptHost;
class V8ValueImpl;

class ScriptContext : public CefRefCounted<CefV8Context> {
 public:
  // A global context in `group` whose global object is of `globalClass` (null: a plain one).
  ScriptContext(ScriptHost& host, ContextGroupRef group, ClassRef globalClass);
  // A global context the engine made itself (a web page's frame): kept while this context is
  // valid, given up by Invalidate.
  ScriptContext(ScriptHost& host, GlobalContextRef adopted);
  ~ScriptContext() override;

  bool IsValid() override { return valid_.load(std::memory_order_acquire); }
  CefRefPtr<CefV8Value> GetGlobal() override;
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval,
            CefRefPtr<CefV8Exception>& exception) override;

  // Meaningful only while the context is valid.
  GlobalContextRef js() const { return js_; }
  ObjectRef global() const { return GlobalObjectOf(js_); }
  ScriptHost& host() const { return *host_; }

  // Runs code as the browser process's eval request does, the context entered meanwhile: true
  // with the completion value as JSON text ("null" when it has none), or false with what the
  // code threw (or what made the value unfit for JSON) as text.
  bool EvalToJson(const CefString& code, std::string& text);

  // Runs code, or calls a function, as the engine runs page script: the context is entered
  // meanwhile, and what is not caught goes to the host's ReportUncaught.
  void RunScript(const CefString& code, const CefString& url, int line);
  void CallFunction(ObjectRef function, ObjectRef thisObject,
                    const std::vector<ValueRef>& arguments);

  // Keeps a value protected from collection while a CefV8Value holds it, and forgets it when the
  // context goes; safe from any thread (protection itself changes on the script thread only).
  // Track is for the script thread, while the value is held.
  void Track(V8ValueImpl& value);
  void Untrack(V8ValueImpl& value);
  // Protection dropped by other threads, applied on the script thread.
  void ApplyDeferredUnprotects();

  // A property name as a script string, for the key-based object calls. Names that native code
  // looks up again and again (a query's options, say) are made once and kept protected while
  // the context lives, instead of one new string for each lookup; the value handed out stays
  // valid while the caller holds it, even if a nested lookup replaces it in the cache.
  ValueRef PropertyKey(const CefString& name);

  // Defines an own property with exactly these attributes (the page's own definition of the
  // same name is replaced when it allows that).
  bool DefineProperty(ObjectRef object, const CefString& key, ValueRef value,
                      CefV8PropertyAttribute attribute, ValueRef* exception);
  // Object.keys as it was when the context was made, so pages cannot bend it.
  ValueRef OwnKeys(ObjectRef object, ValueRef* exception);

  // Called by the host once the context's release was reported: ends the records of its
  // native objects (their user data released), forgets every value and gives the global
  // context up. A derived class releases what it protects in the context first.
  virtual void Invalidate();

 protected:
  void Unprotect(ValueRef value) { script::Unprotect(js_, value); }

 private:
  // Keeps the page-proof helpers the context's own code relies on.
  void KeepHelpers();

  // One slot of the key cache. A name is kept only when it comes again while its slot still
  // remembers it, so one-off names (the keys of an object read once) cost no protection.
  struct CachedKey {
    std::u16string name;
    ValueRef key = nullptr;  // protected; null while the name has been seen once
  };
  static constexpr std::size_t kCachedKeys = 16;

  ScriptHost* host_;
  std::atomic<bool> valid_{true};
  GlobalContextRef js_;

  ObjectRef defineProperty_ = nullptr;
  ObjectRef keys_ = nullptr;

  std::mutex valuesMutex_;
  V8ValueImpl* values_ = nullptr;  // intrusive list of tracked values
  std::vector<ValueRef> deferredUnprotects_;

  std::array<CachedKey, kCachedKeys> cachedKeys_;
  // Native code that entered the context calls into script until it exits.
  std::vector<std::unique_ptr<ScriptCallScope>> enteredScopes_;
};

}  // namespace script
