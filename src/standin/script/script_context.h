// One document's script context: a JavaScriptCore global context of the renderer's group,
// whose global object is the page's `window`.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/cef_v8.h"
#include "standin/headless/dom.h"
#include "standin/headless/task_queue.h"

namespace headless {

class BrowserImpl;
class FrameImpl;
class RendererCore;
class V8ValueImpl;

enum class EventTarget { kWindow, kDocument };

class ContextImpl final : public CefRefCounted<CefV8Context> {
 public:
  ContextImpl(RendererCore& core, CefRefPtr<BrowserImpl> browser, CefRefPtr<FrameImpl> frame,
              std::string url, std::unique_ptr<dom::Document> document);
  ~ContextImpl() override;

  bool IsValid() override { return valid_.load(std::memory_order_acquire); }
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefFrame> GetFrame() override;
  CefRefPtr<CefV8Value> GetGlobal() override;
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval,
            CefRefPtr<CefV8Exception>& exception) override;

  // The engine's side; meaningful only while the context is valid.
  JSGlobalContextRef js() const { return js_; }
  JSObjectRef global() const { return JSContextGetGlobalObject(js_); }
  RendererCore& core() const { return *core_; }
  BrowserImpl* browser() const { return browser_.get(); }
  FrameImpl* frame() const { return frame_.get(); }
  const std::string& url() const { return url_; }
  dom::Document& document() const { return *document_; }
  const char* readyState() const { return readyState_; }
  void SetReadyState(const char* state) { readyState_ = state; }

  // Keeps a value protected from collection while a CefV8Value holds it, and forgets it when the
  // context goes; safe from any thread (protection itself changes on the renderer thread only).
  // Track is for the renderer thread, while the value is held.
  void Track(V8ValueImpl& value);
  void Untrack(V8ValueImpl& value);
  // Protection dropped by other threads, applied on the renderer thread.
  void ApplyDeferredUnprotects();

  // A property name as a script string, for the key-based object calls. Names that native code
  // looks up again and again (a query's options, say) are made once and kept protected while
  // the context lives, instead of one new string for each lookup; the value handed out stays
  // valid while the caller holds it, even if a nested lookup replaces it in the cache.
  JSValueRef PropertyKey(const CefString& name);

  // Defines an own property with exactly these attributes (the page's own definition of the
  // same name is replaced when it allows that).
  bool DefineProperty(JSObjectRef object, const CefString& key, JSValueRef value,
                      CefV8PropertyAttribute attribute, JSValueRef* exception);
  // Object.keys as it was when the context was made, so pages cannot bend it.
  JSValueRef OwnKeys(JSObjectRef object, JSValueRef* exception);

  // Event listeners of `window` and `document`.
  void AddListener(EventTarget target, std::string type, JSObjectRef listener);
  void RemoveListener(EventTarget target, const std::string& type, JSObjectRef listener);
  // The listeners registered now, for one dispatch. A listener removed meanwhile is no longer
  // protected: test HasListener before calling one.
  std::vector<JSObjectRef> Listeners(EventTarget target, const std::string& type) const;
  bool HasListener(EventTarget target, const std::string& type, JSObjectRef listener) const;

  // setTimeout: the callback (function or code text) and its arguments.
  int AddTimer(JSValueRef callback, std::vector<JSValueRef> arguments, std::int64_t delayMs);
  void ClearTimer(int id);
  void FireTimer(int id);

  JSObjectRef location() const { return location_; }
  void SetLocation(JSObjectRef location);

  // Called by the renderer once OnContextReleased returned: forgets every value, listener
  // and timer and gives the global context up.
  void Invalidate();

 private:
  struct Listener {
    EventTarget target;
    std::string type;
    JSObjectRef function;
  };
  struct Timer {
    JSValueRef callback;
    std::vector<JSValueRef> arguments;
    TaskQueue::TimerHandle handle;
  };
  void Unprotect(JSValueRef value) { JSValueUnprotect(js_, value); }

  // One slot of the key cache. A name is kept only when it comes again while its slot still
  // remembers it, so one-off names (the keys of an object read once) cost no protection.
  struct CachedKey {
    std::u16string name;
    JSValueRef key = nullptr;  // protected; null while the name has been seen once
  };
  static constexpr std::size_t kCachedKeys = 16;

  RendererCore* core_;
  std::atomic<bool> valid_{true};
  JSGlobalContextRef js_;
  CefRefPtr<BrowserImpl> browser_;
  CefRefPtr<FrameImpl> frame_;
  std::string url_;
  std::unique_ptr<dom::Document> document_;
  const char* readyState_ = "loading";

  JSObjectRef defineProperty_ = nullptr;
  JSObjectRef keys_ = nullptr;
  JSObjectRef location_ = nullptr;

  std::mutex valuesMutex_;
  V8ValueImpl* values_ = nullptr;  // intrusive list of tracked values
  std::vector<JSValueRef> deferredUnprotects_;

  std::array<CachedKey, kCachedKeys> cachedKeys_;

  std::vector<Listener> listeners_;
  std::unordered_map<int, Timer> timers_;
  int nextTimerId_ = 1;
};

}  // namespace headless
