// A render-process handler for the engine's tests: records every callback as a line of text
// and lets a test hook into the ones it needs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/cef_app.h"

namespace headless_test {

// Each hooked callback appends its line to `events` before it calls the hook, so a hook that looks
// at `events` already finds the line of the callback it runs in. The hooks start out empty and are
// tested before each call, because calling an empty std::function throws.
class TestApp : public CefRefCounted<CefApp, CefRenderProcessHandler> {
 public:
  // The app is its own handler, so one reference-counted object holds the events and hooks for
  // both roles.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnRenderThreadCreated(CefRefPtr<CefListValue>) override { events.push_back("thread"); }
  void OnWebKitInitialized() override {
    events.push_back("webkit");
    if (onWebKitInitialized) onWebKitInitialized();
  }
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override {
    events.push_back("browser-created " + std::to_string(browser->GetIdentifier()));
  }
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override {
    events.push_back("browser-destroyed " + std::to_string(browser->GetIdentifier()));
  }
  bool OnBeforeNavigation(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefRequest> request, CefNavigationType, bool) override {
    std::string url = request->GetURL().ToString();
    events.push_back("navigate " + url);
    // With no hook set this is false and the navigation goes on; a hook that returns true cancels
    // it. The "navigate" line is recorded either way.
    return cancelNavigation && cancelNavigation(url);
  }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    events.push_back("context-created " + frame->GetURL().ToString());
    // Stored before the hook runs, so inside onContextCreated `contexts.back()` is the context
    // being reported.
    contexts.push_back(context);
    if (onContextCreated) onContextCreated(browser, frame, context);
  }
  void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    events.push_back("context-released " + frame->GetURL().ToString());
  }
  void OnUncaughtException(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>,
                           CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace>) override {
    events.push_back("uncaught " + exception->GetMessage().ToString());
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    events.push_back("message " + message->GetName().ToString());
    // Without a hook the message is recorded but reported as not handled.
    return onMessage ? onMessage(message) : false;
  }

  // Events of one kind: lines that start with `prefix`.
  std::vector<std::string> EventsStartingWith(const std::string& prefix) const {
    std::vector<std::string> matching;
    for (const std::string& event : events) {
      // With a start position of 0, rfind can match only at the beginning of the line. The prefix
      // "context-" thus finds both created and released lines, and an empty prefix finds every
      // line.
      if (event.rfind(prefix, 0) == 0) matching.push_back(event);
    }
    return matching;
  }

  std::vector<std::string> events;
  // In order of creation. OnContextReleased takes nothing out, so a reference to a released
  // context stays here until the test clears it or the app is destroyed.
  std::vector<CefRefPtr<CefV8Context>> contexts;
  std::function<void()> onWebKitInitialized;
  std::function<bool(const std::string&)> cancelNavigation;
  std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>)>
      onContextCreated;
  std::function<bool(CefRefPtr<CefProcessMessage>)> onMessage;
};

// A handler whose Execute runs a function, for native functions in tests.
class FunctionHandler : public CefRefCounted<CefV8Handler> {
 public:
  using Body = std::function<bool(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                  CefRefPtr<CefV8Value>&, CefString&)>;
  // `body` must hold a function, since Execute calls it without a test for empty. What it captures
  // by reference must outlive the handler, which is reference-counted and may live longer than the
  // caller's own pointer.
  explicit FunctionHandler(Body body) : body_(std::move(body)) {}
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    // `retval` and `exception` are passed on as references, so the body sets the caller's own
    // variables, and its bool becomes the result of Execute unchanged.
    return body_(name, object, arguments, retval, exception);
  }

 private:
  Body body_;
};

}  // namespace headless_test
