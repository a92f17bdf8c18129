// What the engine interface's frame is the same for in every engine on the script layer: the
// script context of the frame's current document, which script reaches and runs in only while
// both the frame and that context are valid. `Context` is the engine's own context class,
// derived from ScriptContext.
#pragma once

#include <utility>

#include "engine/cef_browser.h"

namespace script {

template <class Context>
class ScriptFrame : public CefRefCounted<CefFrame> {
 public:
  bool IsValid() override { return valid_; }
  CefRefPtr<CefV8Context> GetV8Context() override { return LiveContext(); }
  void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl,
                         int startLine) override {
    // Held while it runs: the script may navigate the frame and so release the context.
    if (CefRefPtr<Context> context = LiveContext()) context->RunScript(code, scriptUrl, startLine);
  }

  // The current document's context, valid or not; null before the first document.
  Context* context() const { return context_.get(); }
  void SetContext(CefRefPtr<Context> context) { context_ = std::move(context); }

 protected:
  ScriptFrame() = default;
  ~ScriptFrame() override = default;

  bool valid() const { return valid_; }
  // Null unless both the frame and its document's context are valid.
  CefRefPtr<Context> LiveContext() const {
    return valid_ && context_ && context_->IsValid() ? context_ : nullptr;
  }
  // The frame has gone: it lets go of its context and is invalid from now on.
  void MarkGone() {
    context_ = nullptr;
    valid_ = false;
  }

 private:
  bool valid_ = true;
  CefRefPtr<Context> context_;
};

}  // namespace script
