// One document's script context: the script layer's context, whose global object is the
// page's `window`, with what the page keeps in it: its browser, frame, URL and document, its
// ready state, `location`, event listeners and timers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "standin/headless/dom.h"
#include "standin/headless/task_queue.h"
#include "standin/script/script_context.h"
#include "standin/script/script_types.h"

namespace headless {

class BrowserImpl;
class FrameImpl;
class RendererCore;

enum class EventTarget { kWindow, kDocument };

class PageContext final : public script::ScriptContext {
 public:
  PageContext(RendererCore& core, CefRefPtr<BrowserImpl> browser, CefRefPtr<FrameImpl> frame,
              std::string url, std::unique_ptr<dom::Document> document);
  ~PageContext() override;

  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefFrame> GetFrame() override;

  // Meaningful only while the context is valid.
  RendererCore& core() const { return *core_; }
  BrowserImpl* browser() const { return browser_.get(); }
  FrameImpl* frame() const { return frame_.get(); }
  const std::string& url() const { return url_; }
  dom::Document& document() const { return *document_; }
  const char* readyState() const { return readyState_; }
  void SetReadyState(const char* state) { readyState_ = state; }

  // Event listeners of `window` and `document`.
  void AddListener(EventTarget target, std::string type, script::ObjectRef listener);
  void RemoveListener(EventTarget target, const std::string& type, script::ObjectRef listener);
  // The listeners registered now, for one dispatch. A listener removed meanwhile is no longer
  // protected: test HasListener before calling one.
  std::vector<script::ObjectRef> Listeners(EventTarget target, const std::string& type) const;
  bool HasListener(EventTarget target, const std::string& type, script::ObjectRef listener) const;

  // setTimeout: the callback (function or code text) and its arguments.
  int AddTimer(script::ValueRef callback, std::vector<script::ValueRef> arguments,
               std::int64_t delayMs);
  void ClearTimer(int id);
  void FireTimer(int id);

  script::ObjectRef location() const { return location_; }
  void SetLocation(script::ObjectRef location);

  // Forgets every listener and timer, then the script state, then the document.
  void Invalidate() override;

 private:
  struct Listener {
    EventTarget target;
    std::string type;
    script::ObjectRef function;
  };
  struct Timer {
    script::ValueRef callback;
    std::vector<script::ValueRef> arguments;
    TaskQueue::TimerHandle handle;
  };

  RendererCore* core_;
  CefRefPtr<BrowserImpl> browser_;
  CefRefPtr<FrameImpl> frame_;
  std::string url_;
  std::unique_ptr<dom::Document> document_;
  const char* readyState_ = "loading";
  script::ObjectRef location_ = nullptr;
  std::vector<Listener> listeners_;
  std::unordered_map<int, Timer> timers_;
  int nextTimerId_ = 1;
};

}  // namespace headless
